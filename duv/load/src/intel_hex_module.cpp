// Format module 5: Intel HEX files.
#include "kv/load/intel_hex_module.h"

#include <algorithm>
#include <array>
#include <string>

#include "file_checks.h"
#include "intel_hex_text.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"
#include "module_guard.h"
#include "text_file.h"

namespace kv::load {
namespace {

// Reads an Intel HEX file record by record and hands each data record on as an object block with a
// 32-bit address. The shared state holds the loaded lines, the address base set by the extended
// address records, and a flag saying that the last record brought no data. Opening loads the file
// and clears the base; each block request then goes on from the line where the last one stopped,
// until it has data, an error or no more lines. A refused record drops the lines and clears the
// read flag, so later requests report length 0.
struct IntelHexState {
  detail::TextFile lines;
  bool read = false;
  std::string file_read;
  std::uint32_t address_base = 0;
  bool no_data = false;
  // Where and why the last record was refused, for the error text.
  std::string error_detail;
};

IntelHexState& state() {
  static UnitState<IntelHexState> s;
  return *s;
}

// The detail and the code must both be stored before the report, which builds its text from them.
// Leaving out the detail clears one from an earlier error.
void fail(std::uint8_t code, std::string detail = {}) {
  IntelHexState& s = state();
  s.error_detail = std::move(detail);
  dbinfo::set_load_error_code(code);
  report_intel_hex_error();
}

// The file named by the load, or the same name with the extension ".hex";
// false (error 1) when neither exists or it cannot be read.
bool read_file_into_list() {
  IntelHexState& s = state();
  std::string name(dbinfo::get_load_file_name().view());
  if (!detail::usable_load_file_name(name)) name = std::string(force_extension(name, "hex").view());
  if (!detail::usable_load_file_name(name) || !s.lines.load(name)) {
    s.lines.clear();
    fail(kIntelHexNoFile);
    return false;
  }
  // Set only after a successful load, so the later error texts name the file whose lines are
  // really held.
  s.file_read = name;
  return true;
}

// The number of the line taken last, so it must be asked for before the lines are cleared.
std::string line_number() { return std::to_string(state().lines.line_number()); }

// Where a bad record stands and what is wrong with it.
std::string bad_record_detail(const std::string& problem) {
  return "in line " + line_number() + " (" + problem + ") of " + state().file_read;
}

// Callers build the detail, line number included, as an argument, so it is complete before the
// lines are cleared here. With the read flag off, the next request ends at once with length 0.
void refuse_rest_of_file(std::uint8_t code, std::string detail) {
  IntelHexState& s = state();
  fail(code, std::move(detail));
  s.lines.clear();
  s.read = false;
}

void stage_data(const detail::IntelHexRecord& record) {
  IntelHexState& s = state();
  // Added in 64 bits so that a sum past the 32-bit range shows instead of wrapping round.
  const std::uint64_t address = std::uint64_t{s.address_base} + record.offset;
  // Tests the address of the last byte. One byte at FFFFFFFF still fits, two bytes there do not.
  // The caller passes only records with data, so taking 1 off cannot go below the start.
  if (address + record.length - 1 > 0xFFFFFFFFu) {
    refuse_rest_of_file(kIntelHexBadRecord, bad_record_detail("the data runs past address FFFFFFFF"));
    return;
  }
  // The block starts as zeros, so bytes behind the record's data are defined; the length says how
  // many count.
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> block{};
  std::copy_n(record.data.begin(), record.length, block.begin());
  dbinfo::set_object_block_length(record.length);
  dbinfo::set_object_block_address(static_cast<std::uint32_t>(address));
  dbinfo::set_object_block_data(block);
}

void take_record(const detail::IntelHexRecord& record) {
  IntelHexState& s = state();
  switch (record.type) {
    case detail::kIntelData:
      if (record.length > 0) {
        stage_data(record);
        // Returning here leaves the no-data flag off, which ends the block loop with this record.
        // An empty data record falls through and is skipped like an address record.
        return;
      }
      break;
    case detail::kIntelEndOfFile:
      break;
    case detail::kIntelExtendedSegment:
      // A segment value counts in units of 16 bytes: 1000 hexadecimal gives the base 10000. The
      // base holds for the data records that follow, until another address record replaces it.
      s.address_base = std::uint32_t{record.word_value()} * 16;
      break;
    case detail::kIntelStartSegment:
      write_status_line("Warning - Start Segment Address Record ignored");
      break;
    case detail::kIntelExtendedLinear:
      // The value is the upper half of the address: 0801 hexadecimal gives the base 08010000, and
      // a data offset of 0010 then lands at 08010010.
      s.address_base = std::uint32_t{record.word_value()} << 16;
      break;
    case detail::kIntelStartLinear:
      write_status_line("Warning - Start Linear Address Record ignored");
      break;
    default:
      refuse_rest_of_file(kIntelHexUnknownType, std::string(hex_byte(record.type).view()) + " in line " +
                                                    line_number() + " of " + s.file_read);
      return;
  }
  // Reached by every record that was accepted but gave no block; it tells the loop to read on.
  s.no_data = true;
}

void read_record() {
  IntelHexState& s = state();
  s.no_data = false;
  dbinfo::set_load_error_code(0);
  // Cleared before anything is read, so a call that finds no data reports length 0 and not the
  // previous block.
  dbinfo::set_object_block_length(0);
  dbinfo::set_object_block_address(0);
  // After a close or a refusal the request ends here, with no error and no data.
  if (!s.read) return;
  detail::IntelHexRecord record;
  std::string problem;
  std::string_view line;
  // Running out of lines leaves length 0, error 0 and the no-data flag off, which together mark
  // the end of the file for the block loop.
  while (s.lines.next_line(line)) {
    switch (detail::read_intel_hex(line, record, problem)) {
      case detail::IntelHexLine::empty:
        // Goes on with the while loop, not the switch, so blank lines cost no extra call.
        continue;
      case detail::IntelHexLine::not_a_record:
        refuse_rest_of_file(kIntelHexUnexpectedText, ", line " + line_number());
        return;
      case detail::IntelHexLine::bad:
        refuse_rest_of_file(kIntelHexBadRecord, bad_record_detail(problem));
        return;
      case detail::IntelHexLine::record:
        // One record per call: the position in the lines is kept for the next one.
        take_record(record);
        return;
    }
  }
}

// Uses up lines while looking for the first one with text and does not reset the address base, so
// open_file must run before records are read.
void test_file() {
  IntelHexState& s = state();
  s.read = false;
  dbinfo::set_load_error_code(0);
  if (!read_file_into_list()) return;
  detail::IntelHexRecord record;
  std::string problem;
  std::string_view line;
  detail::IntelHexLine kind = detail::IntelHexLine::empty;
  while (kind == detail::IntelHexLine::empty && s.lines.next_line(line))
    kind = detail::read_intel_hex(line, record, problem);
  // Only the first line with text decides; a bad record there is still Intel HEX.
  if (kind == detail::IntelHexLine::empty) {
    refuse_rest_of_file(kIntelHexUnexpectedText, ", which holds no records");
    return;
  }
  if (kind == detail::IntelHexLine::not_a_record) {
    refuse_rest_of_file(kIntelHexUnexpectedText, ", line " + line_number());
    return;
  }
  s.read = true;
}

void open_file() {
  IntelHexState& s = state();
  s.read = false;
  dbinfo::set_load_error_code(0);
  if (!read_file_into_list()) return;
  // A base left from an earlier file would shift the addresses of the data records ahead of the
  // first address record.
  s.address_base = 0;
  s.no_data = false;
  // Set last, so a file that could not be loaded leaves the flag off and record requests return
  // empty.
  s.read = true;
}

void close_file() {
  IntelHexState& s = state();
  // After a refusal the flag is already off and the lines have been dropped.
  if (s.read) s.lines.clear();
  s.read = false;
}

}  // namespace

void test_intel_hex_file() { detail::run_module_routine(&test_file, kIntelHexUnknownError); }
void intel_hex_module_name() { dbinfo::set_load_format_name("Intel HEX"); }
ShortStr255 intel_hex_module_description() { return "Intel Hexadecimal | *.hex"; }
void open_intel_hex_file() { detail::run_module_routine(&open_file, kIntelHexUnknownError); }
void read_intel_hex_record() { detail::run_module_routine(&read_record, kIntelHexUnknownError); }

// Steps over records without data so that the caller gets either a block, an error or the end. An
// extended address record followed by a data record takes two turns and gives one block.
void read_intel_hex_object_block() {
  do {
    read_intel_hex_record();
  } while (dbinfo::get_load_error_code() == 0 && state().no_data);
}

// The format has no debug information, so this only reports success.
void read_intel_hex_debug_information() { dbinfo::set_load_error_code(0); }

void close_intel_hex_file() { detail::run_module_close(&close_file); }

void report_intel_hex_error() {
  const IntelHexState& s = state();
  std::string text;
  switch (dbinfo::get_load_error_code()) {
    case kIntelHexNoFile:
      // Uses the name given for the load, because file_read may still name an earlier file when
      // loading failed.
      text = "ERROR - File " + std::string(dbinfo::get_load_file_name().view()) + " does not exist";
      break;
    case kIntelHexUnexpectedText:
      text = "ERROR - Unexpected text in file " + s.file_read + s.error_detail;
      break;
    case kIntelHexBadRecord:
      text = "ERROR - Bad record " + s.error_detail + ".";
      break;
    case kIntelHexUnknownType:
      text = "ERROR - Unknown record type " + s.error_detail;
      break;
    case kIntelHexUnknownError:
      text = "ERROR - An unknown error occurred while reading " + s.file_read + ".";
      break;
    default:
      text = "ERROR - Unknown";
      break;
  }
  dbinfo::set_load_error_text(text);
}

// The block entry is the looping reader and not the single-record one; with the latter, a length
// of 0 could also mean an address record and not just the end.
FormatModule intel_hex_module() {
  return {.name = &intel_hex_module_name,
          .open = &open_intel_hex_file,
          .next_object_block = &read_intel_hex_object_block,
          .read_debug_information = &read_intel_hex_debug_information,
          .close = &close_intel_hex_file,
          .error_text = &report_intel_hex_error,
          .description = &intel_hex_module_description,
          .recognise = &test_intel_hex_file};
}

}  // namespace kv::load
