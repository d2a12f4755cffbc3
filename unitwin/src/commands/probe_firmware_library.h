// The probe-firmware library's own calls that the cable library makes on a
// probe driven through it: its speed query and setting, its memory blocks
// and its device information. Without the library loaded each logs why
// and answers 0 / false.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::unitwin::command_detail {

// The target's BDC clock in Hz as the library measured it; 0 when unknown.
std::uint32_t library_speed();
bool library_set_speed_khz(std::uint32_t khz);

// Memory kind 8 of the probe profile's target kind.
bool library_write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* buffer);
bool library_read_block(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer);

// The library's speed setting made from its own speed query.
bool set_library_speed_to_its_measurement();

struct LibraryFirmwareInfo {
  ShortStr255 image_pattern;
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
  bool not_updatable = false;
};
// From the open device's version record.
LibraryFirmwareInfo library_firmware_info();

}  // namespace kv::unitwin::command_detail
