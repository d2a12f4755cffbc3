// Format module 4: ImageCraft debug files (text, "*.dbg"), debug
// information only. Two passes over the lines: the first registers the
// source files, their address ranges and the file-level structures and
// unions; the second stores functions, line records, globals, statics and
// locals, with the types their descriptors name.
//
// A line the reader cannot take (an operand that is no number, an array
// whose dimensions multiply to 0, a line that needs a source file before the
// first FILE line, a type descriptor nested deeper than
// kImageCraftMaxDescriptorDepth) ends the read with an error that names the
// line, so the load fails rather than passing with part of the file.
#pragma once

#include <cstdint>

#include "kv/load/format_module.h"
#include "kv/short_str.h"

namespace kv::load {

// Load error codes of this module.
enum ImageCraftError : std::uint8_t {
  kImageCraftNoFile = 1,
  kImageCraftUnexpectedText = 2,
  kImageCraftNotVersion11 = 3,
  kImageCraftBadLine = 4,
  kImageCraftUnknownError = 5,
  kImageCraftFileRefused = 13,
};

inline constexpr std::size_t kImageCraftMaxDescriptorDepth = 64;

void test_imagecraft_file();
void set_imagecraft_format_name();
void report_imagecraft_error();
void read_imagecraft_object_block();
void open_imagecraft_file();
void close_imagecraft_file();
void read_imagecraft_debug_information();
ShortStr255 describe_imagecraft_module();

FormatModule imagecraft_module();

}  // namespace kv::load
