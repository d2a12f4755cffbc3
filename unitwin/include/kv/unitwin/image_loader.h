// Program images from S-record (S1, S2, S3) and raw binary files into
// target memory. Consecutive bytes are gathered into 32-bit writes; at the
// edges of a run the neighbouring byte is read and written back, so no
// byte outside the image changes.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::unitwin {

// Only a regular file is read; anything else gives false before a command
// is sent. False when the file cannot be read or a record field is not hex;
// what came before the bad field is in target memory. A binary image that
// would pass 0xFFFF is refused whole; an S-record line is kept to 255
// characters.
bool load_srec_file(std::string_view path, std::uint32_t address_offset);
bool load_bin_file(std::string_view path, std::uint32_t start_address);

// Drops what an interrupted load left in the combiner, writing nothing.
void reset_image_combiner();
void put_image_byte(std::uint8_t b);
void flush_image_bytes();
// The next byte's address: a run continues only while addresses follow on.
void set_image_address(std::uint32_t address);

}  // namespace kv::unitwin
