// The programmer's own commands: identification and version queries, device
// information, device words and memory, shift speed, firmware blocks, the
// logic update, region CRCs and the reset; and the display formatters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/duration_text.h"
#include "kv/short_str.h"

namespace kv::sap {

inline constexpr std::size_t kDeviceWordCount = 16;
inline constexpr std::size_t kFirmwareChunkBytes = 228;
using DeviceWords = std::array<std::uint32_t, kDeviceWordCount>;

std::int32_t get_device_identification(ShortStr255& text);
std::int32_t get_firmware_version_text(ShortStr255& text);
std::int32_t get_fpga_version_text(ShortStr255& text);
std::int32_t get_fpga_update_version_text(ShortStr255& text);
std::int32_t get_device_duration_text_11(ShortStr255& text);
std::int32_t get_device_duration_text_10(ShortStr255& text);
std::int32_t get_device_architecture_text(ShortStr255& text);
std::int32_t get_running_image_name(ShortStr255& text);
std::int32_t get_device_mac_text(ShortStr255& text);
std::int32_t query_device_status_byte(std::uint8_t& status);
std::int32_t get_device_info(ethernet::TDeviceInfo& info);

std::uint8_t unlock_firmware_block(std::uint8_t block);
bool read_device_words(DeviceWords& words);
bool write_device_word(std::uint8_t index, std::uint32_t value, bool verify);
// The device's configuration is its 16 device words, read whole: TRUE when
// all 64 bytes came. The words are kept for the open line (all 0 after a
// read that failed, and when no line is open).
bool read_device_configuration();
const DeviceWords& device_configuration();
// At most `buffer.size()` reply bytes are copied.
bool read_device_data(std::uint32_t address, std::uint16_t length, std::span<std::uint8_t> buffer);
bool read_device_memory(std::uint32_t address, std::uint16_t length, std::span<std::uint8_t> buffer);
void enter_device_mode(std::uint8_t value);
void leave_device_mode();
std::uint8_t set_device_shift_speed(std::uint16_t speed);
bool program_firmware_block(std::uint32_t address, std::span<const std::uint8_t> data);
std::uint8_t erase_firmware_block(std::uint8_t block);
bool fpga_update_succeeded();
bool start_fpga_update(std::uint8_t value);
std::uint32_t get_region_crc(std::uint32_t address, std::uint32_t length);
void get_manufacturing_image_info(std::uint32_t& first, std::uint32_t& second);
std::int32_t RESETDEVICE(std::uint32_t wait_ms);

std::int32_t check_device_identity();
std::int32_t check_device_identity_timed(std::uint32_t ms);

// The first four bytes of `address` in decimal, joined by ".".
ShortStr255 ip_address_to_string(std::string_view address);
ShortStr255 mac_address_to_string(std::span<const std::uint8_t, 6> mac);

}  // namespace kv::sap
