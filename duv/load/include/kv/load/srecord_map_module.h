// Format module 1: an S-record file (its S1, S2 and S3 records are the object
// data; an S0 header "PROGRAM" or "DATA" picks the address space) and the
// maker's binary map file beside it (source files, lines and symbols). Either
// may be named; the other is looked for under the same base name with the
// extension ".S19" or ".MAP". Either alone is enough for a load.
//
// Every S0 to S3 record is checked: a count below the address size, a line
// shorter or longer than its count, a character that is no hexadecimal digit,
// a wrong checksum or data past address FFFFFFFF fail the load with an error
// that names the line and the file. A map file that ends inside its header
// or an entry fails it too.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/load/format_module.h"
#include "kv/short_str.h"

namespace kv::load {

// The first 26 bytes of a map file; the byte 0x1A follows.
inline constexpr std::string_view map_file_signature = "Kelvane Symbolic Map File.";
inline constexpr std::uint8_t kMapHeaderEnd = 0x1A;

// Load error codes of this module.
enum SRecordMapError : std::uint8_t {
  kSRecordNoFile = 1,
  kMapBadHeader = 4,
  kMapFileRefused = 5,
  kMapLineRefused = 6,
  kMapSymbolRefused = 7,
  kSRecordBadRecord = 8,
  kMapBadContents = 9,
};

void srecord_module_name();
ShortStr255 srecord_module_description();
void open_srecord_map_files();
void read_srecord_object_block();
void read_map_debug_information();
void close_srecord_map_files();
void report_srecord_error();

// One record: stages its data, or length 0 with the no-data flag for a record
// without data (S0 included) or at the end of the file.
void read_srecord_line();

FormatModule srecord_map_module();

}  // namespace kv::load
