// The tests' writer of probe image files, written from the format's
// description and not from the reader: the 50-byte banner, then S-record
// text scrambled byte by byte (firmware mode adds a byte substitution).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvimage {

using Bytes = std::vector<std::uint8_t>;

enum class Mode : std::uint8_t { plain, firmware };

// "Kelvane Probe Firmware Image. Copyright (c) 2008." and 0x1A.
std::string banner();

// The stored bytes of `text` after the header.
Bytes scramble(std::string_view text, Mode mode);
// Banner (or `header`, when given) and the scrambled text.
Bytes image_bytes(std::string_view text, Mode mode, std::string_view header = {});
bool write_image(const std::string& path, std::string_view text, Mode mode, std::string_view header = {});

// One S-record line (type 1, 2 or 3) with its checksum, upper-case digits.
std::string srecord(int type, std::uint32_t address, std::span<const std::uint8_t> data);
// S3 lines of 32 data bytes (the last one shorter) for `data` at `address`, each ended by a line feed.
std::string srecord_lines(std::uint32_t address, std::span<const std::uint8_t> data);
// The S8 line that ends an image (start address 0), as srec_cat writes it.
std::string termination_line();
// `text` with the termination line on a line after it: a whole image.
std::string terminated(std::string_view text);
// The same line with every decimal digit written as its letter G..P.
std::string with_letter_digits(std::string_view line);

}  // namespace kvimage
