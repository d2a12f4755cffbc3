// The download image seen byte by byte: which of its bytes are flash bytes
// (outside the device's RAM ranges), and writing the others to the target.
#pragma once

#include <cstdint>
#include <functional>

namespace kv::sessionlib {

// Empties the image, a run still being collected included.
void clear_download_image();
// Each record: its first address, its bytes and their count.
void for_each_image_record(
    const std::function<void(std::uint32_t address, const std::uint8_t* bytes, std::uint16_t length)>& visit);
// Each record that holds a byte, as its first and last address, until `visit` answers true;
// true when one did.
bool any_image_record(const std::function<bool(std::uint32_t first, std::uint32_t last)>& visit);
bool image_is_empty();

// True for every address when the device has no RAM range.
bool is_outside_ram_ranges(std::uint32_t address);
// Some byte of first..last lies in a RAM range of the device.
bool touches_ram_ranges(std::uint32_t first, std::uint32_t last);
bool image_has_flash_bytes();
// Some byte lies in a RAM range of the device.
bool image_has_ram_bytes();
// The bytes that no programmer takes: in-circuit debug mode the RAM bytes,
// in other modes all of them, in runs through write_bytes. One error line
// per failed run; in-circuit debug mode stops at the first. False when a run failed.
bool write_non_flash_bytes();

}  // namespace kv::sessionlib
