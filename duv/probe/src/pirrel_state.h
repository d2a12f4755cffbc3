// The probe-firmware library binding's state, shared by its source files only.
#pragma once

#include <array>
#include <cstdint>

#include "kv/dyn_lib.h"
#include "kv/probe/pirrel_binding.h"

namespace kv::probe::probe_detail {

// Holds what the library binding shares between its source files: the loaded library, its table of
// entry points, the devices found and the last exchange. The table ties typed members to export
// names, and the binding calls the library through these members. An exchange passes through the
// buffer, its length and its command class, which the send writes and the receive reads, so two
// exchanges must not overlap.
struct PirrelApi : DynTable {
  DynEntry<pirrel_void_fn> pirrel_DLL_VERSION{*this, "pirrel_DLL_VERSION"};
  DynEntry<pirrel_open_fn> pirrel_open{*this, "pirrel_open", pirrel_error_fail};
  DynEntry<pirrel_close_fn> pirrel_close{*this, "pirrel_close", pirrel_error_fail};
  DynEntry<pirrel_init_fn> pirrel_init{*this, "pirrel_init", 0};
  DynEntry<pirrel_init_hardware_fn> pirrel_init_hardware{*this, "pirrel_init_hardware", pirrel_error_fail};
  // The member name is shorter than the export name; the string is what has to match the library.
  DynEntry<pirrel_exchange_fn> exchange{*this, "pirrelAPI_exchange_special_feature_command",
                                        pirrel_error_fail};
  DynEntry<pirrel_get_version_fn> pirrel_get_version{*this, "pirrel_get_version", pirrel_error_fail};
  DynEntry<pirrel_set_speed_fn> pirrel_set_speed{*this, "pirrel_set_speed", pirrel_error_fail};
  DynEntry<pirrel_get_speed_fn> pirrel_get_speed{*this, "pirrel_get_speed", pirrel_error_fail};
  DynEntry<pirrel_target_reset_fn> pirrel_target_reset{*this, "pirrel_target_reset", pirrel_error_fail};
  DynEntry<pirrel_target_fn> pirrel_target_halt{*this, "pirrel_target_halt", pirrel_error_fail};
  DynEntry<pirrel_target_fn> pirrel_target_go{*this, "pirrel_target_go", pirrel_error_fail};
  DynEntry<pirrel_target_fn> pirrel_target_step{*this, "pirrel_target_step", pirrel_error_fail};
  DynEntry<pirrel_bootloader_open_fn> bootloader_open{*this, "pirrel_bootloader_open_device",
                                                      pirrel_error_fail};
  DynEntry<pirrel_erase_fn> bootloader_erase{*this, "pirrel_bootloader_erase_flash_block", pirrel_error_fail};
  DynEntry<pirrel_block_fn> bootloader_program{*this, "pirrel_bootloader_program_flash_block",
                                               pirrel_error_fail};
  DynEntry<pirrel_block_fn> bootloader_verify{*this, "pirrel_bootloader_verify_flash_block",
                                              pirrel_error_fail};
  DynEntry<pirrel_memory_fn> pirrel_write_block{*this, "pirrel_write_block", pirrel_error_fail};
  DynEntry<pirrel_memory_fn> pirrel_read_block{*this, "pirrel_read_block", pirrel_error_fail};
  DynEntry<pirrel_memory_fn> pirrel_write_fill{*this, "pirrel_write_fill", pirrel_error_fail};
};

// Replies leave index 0 unused and put the marker at index 1, which leaves 62 bytes for data.
inline constexpr std::size_t kExchangeBufferSize = 64;

struct PirrelState {
  DynLib library;
  PirrelApi api;
  bool library_loaded = false;
  bool load_attempted = false;
  bool device_open = false;
  // Keeps its value when a packet is refused or answered locally. Anything but pirrel_error_ok
  // here stops the closing command from being sent.
  std::uint8_t last_error_status = 0;
  std::int32_t count = 0;
  // The extra slot lets device numbers 1 to kMaxPirrelDevices index the array directly.
  std::array<PirrelDevice, kMaxPirrelDevices + 1> devices{};  // 1-based
  PirrelVersion version{};
  std::array<std::uint8_t, kExchangeBufferSize> exchange{};
  // Counts data bytes alone while the library runs. After a good send it also counts the marker,
  // so 3 data bytes are stored as 4.
  std::int32_t data_length = 0;
  // Starts as the refused class of pirrel_exchange.cpp, so no command counts as passed before the
  // first send.
  std::uint8_t command_class = 2;
  ShortStr255 last_device_name;
};

PirrelState& pirrel_state();

// Closes the open device: `before_close` (when given) first, then the
// library's close entry; a device that is not open is only logged.
void close_pirrel_device_steps(void (*before_close)());

}  // namespace kv::probe::probe_detail
