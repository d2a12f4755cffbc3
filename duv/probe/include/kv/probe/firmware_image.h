// The reader of stored images: it fills the object-data list of the current
// core (kv/dbinfo/per_core.h) with runs of at most 256 contiguous bytes, and
// walks the list record by record or byte by byte for the update code.
// Every read starts by clearing the list, so after a read the list holds
// exactly the image; a read that fails leaves it empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/probe/image_file_format.h"

namespace kv::probe {

inline constexpr std::uint32_t kObjectRunLength = 256;
using ObjectRun = std::array<std::uint8_t, kObjectRunLength>;

// Why the last read failed, with the line it failed on (1-based; 0 for the
// file as a whole); empty after a read that worked.
const std::string& last_image_error();
// The last read failed because the file does not begin with the image banner.
bool last_image_lacked_banner();

// A firmware image (plain mode).
bool load_firmware_image(std::string_view path);
bool load_image_file(std::string_view path, ImageMode mode);
// An ordinary S-record file: the same lines in clear, without the banner.
bool load_srecord_text_file(std::string_view path);

// The run packer: bytes at the current address, stored as runs in the list.
void set_object_byte_address(std::uint32_t address);
void add_object_byte(std::uint8_t b);
void flush_object_block();

void firmware_rewind_object_data();
void firmware_first_object_record();
bool firmware_next_object_record(std::uint32_t& address, std::uint16_t& length, ObjectRun& bytes);
// The next byte in record order; at the end address 0xFFFFFFFF, byte 0 and false.
bool next_object_byte(std::uint32_t& address, std::uint8_t& byte);

// Where the image that a boot-region update writes ends (one past its last byte).
std::uint32_t get_image_end_address();
void set_image_end_address(std::uint32_t address);

}  // namespace kv::probe
