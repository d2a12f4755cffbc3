// Format module 5: Intel HEX files (object data only). Extended segment (02)
// and extended linear (04) records set the base added to every data
// record's address; start-address records (03, 05) are reported and passed
// over. A data record without data stages nothing and reading goes on;
// records after the end-of-file record are read too.
//
// Every record is checked: a character that is no hexadecimal digit, a line
// shorter or longer than its count, a wrong checksum, an address record of
// the wrong length, an unknown record type and data past address FFFFFFFF
// fail the load with an error that names the line and the file.
#pragma once

#include <cstdint>

#include "kv/load/format_module.h"
#include "kv/short_str.h"

namespace kv::load {

// Load error codes of this module.
enum IntelHexError : std::uint8_t {
  kIntelHexNoFile = 1,
  kIntelHexUnexpectedText = 2,
  kIntelHexBadRecord = 3,
  kIntelHexUnknownType = 5,
  kIntelHexUnknownError = 6,
};

void test_intel_hex_file();
void intel_hex_module_name();
ShortStr255 intel_hex_module_description();
void open_intel_hex_file();
void read_intel_hex_object_block();
void read_intel_hex_debug_information();
void close_intel_hex_file();
void report_intel_hex_error();

// One record: stages a data record's block, or length 0 with the no-data
// flag for any other record, or length 0 at the end of the file.
void read_intel_hex_record();

FormatModule intel_hex_module();

}  // namespace kv::load
