// The session's debugging routines: each checks that its entry of the debug
// library is active (bound, library loaded, fatal flag clear), logs the call
// and its result in the session's debug log and calls the entry with the
// same arguments. Memory writes during a download go into the download
// image instead of the target; reads of freshly verified flash are served
// from that image; the target state comes from the session's ring first.
// Exceptions of the library pass to the caller's export guard.
#pragma once

#include <cstdint>

#include "kv/dyn_lib.h"

namespace kv::session {

bool routine_active(const DynEntryBase& entry);

std::uint8_t forward_control_cache(std::uint32_t address, std::uint32_t size);
std::uint32_t forward_read_bytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count,
                                 std::uint32_t* bytes_read);
std::uint32_t forward_write_bytes(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count,
                                  std::uint32_t* bytes_written);
std::uint8_t forward_set_breakpoint(std::uint32_t address);
std::uint8_t forward_rem_breakpoint(std::uint32_t address);
std::uint8_t forward_get_register(std::uint32_t number, std::uint32_t* value);
std::uint8_t forward_set_register(std::uint32_t number, std::uint32_t value);
std::uint8_t forward_get_mcu_register(std::uint32_t access, std::uint32_t number, std::uint32_t* value);
std::uint8_t forward_set_mcu_register(std::uint32_t access, std::uint32_t number, std::uint32_t value);
std::uint32_t forward_read_data_long(std::uint32_t address, std::uint32_t* value);
std::uint32_t forward_read_data_word(std::uint32_t address, std::uint16_t* value);
std::uint32_t forward_read_data_byte(std::uint32_t address, std::uint8_t* value);
std::uint32_t forward_write_data_long(std::uint32_t address, std::uint32_t value);
std::uint32_t forward_write_data_word(std::uint32_t address, std::uint16_t value);
std::uint32_t forward_write_data_byte(std::uint32_t address, std::uint8_t value);
std::uint32_t forward_get_last_memory_status();
std::uint8_t forward_put_block(std::uint32_t access, std::uint32_t address, std::uint32_t count,
                               std::uint32_t size, const std::uint8_t* buffer, std::uint8_t* status);
std::uint8_t forward_get_block(std::uint32_t access, std::uint32_t address, std::uint32_t count,
                               std::uint32_t size, std::uint8_t* buffer, std::uint8_t* status);
// The result pointer may be null.
std::uint8_t forward_read_8bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result);
std::uint16_t forward_read_16bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result);
std::uint32_t forward_read_32bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result);
std::uint64_t forward_read_64bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t* result);
void forward_write_8bit_value(std::uint32_t access, std::uint32_t address, std::uint8_t value,
                              std::uint32_t* result);
void forward_write_16bit_value(std::uint32_t access, std::uint32_t address, std::uint16_t value,
                               std::uint32_t* result);
void forward_write_32bit_value(std::uint32_t access, std::uint32_t address, std::uint32_t value,
                               std::uint32_t* result);
void forward_write_64bit_value(std::uint32_t access, std::uint32_t address, std::uint64_t value,
                               std::uint32_t* result);
std::uint8_t forward_target_step();
std::uint8_t forward_target_reset();
std::uint8_t forward_target_halt();
std::uint8_t forward_target_resume();
std::uint8_t forward_target_running();
std::uint32_t forward_get_cycles();
std::uint32_t forward_get_target_state();
std::uint8_t forward_get_state_string(char* buffer, std::uint32_t size);
std::uint8_t forward_special_features(std::uint32_t code, std::uint8_t set, void* value);

void forward_internal_refresh_cpu_values();
void forward_debug_add_low_level_menus();
void forward_save_connection_information_to_ini();
void forward_load_connection_information_from_ini();

// The download image: bytes collected during a download, in runs.
void store_download_byte(std::uint32_t address, std::uint8_t byte);
// Fills `buffer` from the image when a verified range holds (address, count)
// and the image has every byte of it (at least 64 bytes).
bool read_from_verified_image(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);
// A write to the target: the verified ranges it touches no longer match the image.
void forget_verified_ranges(std::uint32_t address, std::uint32_t count);

}  // namespace kv::session
