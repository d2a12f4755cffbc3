// Format module 1: finding the S-record file and the map file, the S-record
// records, the error texts.
#include "kv/load/srecord_map_module.h"

#include <algorithm>
#include <array>

#include "file_checks.h"
#include "kv/dbinfo/per_core.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"
#include "record_cursor.h"
#include "srecord_map_state.h"
#include "srecord_text.h"

namespace kv::load {

using detail::srecord_map_state;
using detail::SRecordMapState;

namespace detail {

SRecordMapState& srecord_map_state() {
  static UnitState<SRecordMapState> s;
  return *s;
}

}  // namespace detail

namespace {

constexpr std::uint32_t kProgramSpace = 1;
constexpr std::uint32_t kDataSpace = 0;
// The lengths are given explicitly because both texts begin with two zero bytes; built from a
// plain literal, the view would end at the first of them and be empty. They count the zeros: 2 + 7
// = 9 here and 2 + 4 = 6 below.
constexpr std::string_view kProgramHeader = std::string_view("\0\0PROGRAM", 9);
constexpr std::string_view kDataHeader = std::string_view("\0\0DATA", 6);

// The length is compared first, so a header that merely begins with the text does not match.
bool header_is(const detail::SRecord& record, std::string_view text) {
  return record.address == 0 && record.length == text.size() &&
         std::equal(text.begin(), text.end(), record.data.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// A map file starts with the signature; when it does, its bytes stay, read
// up to the end of the signature.
bool is_map_file(const std::string& path) {
  SRecordMapState& s = srecord_map_state();
  std::string contents;
  // At least one byte must follow the signature. Only this much is read at first, so a large file
  // of another kind is rejected without being loaded whole.
  const std::size_t shortest = map_file_signature.size() + 1;
  if (!detail::read_file_start(path, shortest, contents) || contents.size() < shortest ||
      !contents.starts_with(map_file_signature) || !detail::read_whole_file(path, contents))
    return false;
  s.map.assign(contents.begin(), contents.end());
  // Reading goes on just behind the signature, which is thereby checked only once.
  s.map_position = map_file_signature.size();
  s.map_path = path;
  return true;
}

// A line of the detection test: blanks removed and upper-cased, longer than
// 7 characters, "S1", "S2" or "S3", and hexadecimal digits to its end.
bool looks_like_data_record(std::string_view line) {
  // Counts the characters kept, so blanks affect neither the position tests nor the length. "S1 13
  // 0000" counts 8 and passes, "S10300" counts 6 and fails, and "S903" fails at its second
  // character.
  std::size_t count = 0;
  for (const char raw : detail::without_line_end(line)) {
    if (raw == ' ' || raw == '\t') continue;
    const char c = upcase_char(raw);
    const bool fits = count == 0   ? c == 'S'
                      : count == 1 ? c >= '1' && c <= '3'
                                   : detail::hex_digit_value(c) >= 0;
    if (!fits) return false;
    ++count;
  }
  return count > 7;
}

// One plausible data line is enough, and neither its count nor its checksum is tested; a damaged
// record is reported later, when it is read. S0 lines and other text are passed over. On success
// the file stays loaded, positioned behind the line that matched.
bool is_srecord_file(const std::string& path) {
  SRecordMapState& s = srecord_map_state();
  if (!s.srecord.load(path)) return false;
  std::string_view line;
  while (s.srecord.next_line(line)) {
    if (looks_like_data_record(line)) {
      s.srecord_path = path;
      return true;
    }
  }
  // Frees the text of a file that turned out to be something else.
  s.srecord.clear();
  return false;
}

// Also drops bytes of an earlier load, which is_map_file leaves in place when it refuses a file.
// The map_open flag is left to the callers.
void close_map_file() {
  SRecordMapState& s = srecord_map_state();
  s.map.clear();
  // clear alone would keep the memory allocated.
  s.map.shrink_to_fit();
  s.map_position = 0;
}

void open_map_companion(const std::string& path) {
  SRecordMapState& s = srecord_map_state();
  s.map_open = detail::regular_file_exists(path) && is_map_file(path);
  if (!s.map_open) close_map_file();
}

void open_srecord_companion(const std::string& path) {
  SRecordMapState& s = srecord_map_state();
  s.srecord_open = detail::regular_file_exists(path) && is_srecord_file(path);
}

// Publishes one record as the current object block. The block must have room for the longest
// record: a count of 255 less two address bytes and the checksum leaves 252 bytes. The rest of the
// block stays zero.
void stage_record(const detail::SRecord& record) {
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> block{};
  std::copy_n(record.data.begin(), record.length, block.begin());
  dbinfo::set_object_block_length(record.length);
  dbinfo::set_object_block_address(record.address);
  dbinfo::set_object_block_data(block);
}

// A header with any other text leaves the address space as it was.
void take_header(const detail::SRecord& record) {
  if (header_is(record, kProgramHeader)) dbinfo::set_object_address_space(kProgramSpace);
  if (header_is(record, kDataHeader)) dbinfo::set_object_address_space(kDataSpace);
}

}  // namespace

void srecord_module_name() { dbinfo::set_load_format_name("S-RECORD/Kelvane-MAP"); }

ShortStr255 srecord_module_description() {
  return "S-RECORD/Kelvane-MAP Object/Debug | *.map;*.s19;*.s;*.srec";
}

// Decides which of the two files are present and loads them into memory. A named file that exists
// must be one of the two kinds, and its partner is then sought under the other extension. If the
// named file does not exist, both extensions are tried. One file is enough for success: the error
// code stays 0 when either is open.
void open_srecord_map_files() {
  SRecordMapState& s = srecord_map_state();
  s.srecord_open = s.map_open = false;
  s.error_detail.clear();
  dbinfo::set_load_error_code(0);
  const std::string name(dbinfo::get_load_file_name().view());
  if (detail::regular_file_exists(name)) {
    s.map_open = is_map_file(name);
    if (!s.map_open) {
      close_map_file();
      s.srecord_open = is_srecord_file(name);
    }
    // An existing file of neither kind ends the search at once, so a companion cannot stand in for
    // the file the user named.
    if (!s.map_open && !s.srecord_open) {
      dbinfo::set_load_error_code(kSRecordNoFile);
      return;
    }
  }
  if (!s.map_open) open_map_companion(std::string(force_extension(name, "MAP").view()));
  if (!s.srecord_open) open_srecord_companion(std::string(force_extension(name, "S19").view()));
  // Detection has read up to the first data line. Without the rewind that record and any header
  // before it would be lost, and line numbers in errors would be off.
  if (s.srecord_open) s.srecord.rewind();
  if (!s.map_open && !s.srecord_open) dbinfo::set_load_error_code(kSRecordNoFile);
}

// Reads on to the next record that matters and leaves the result in dbinfo and no_data. A length
// above 0 means a staged block. A length of 0 with no_data set means a record without bytes to
// load, and with no_data clear it means the end of the file or, with an error code, a bad record.
void read_srecord_line() {
  SRecordMapState& s = srecord_map_state();
  dbinfo::set_load_error_code(0);
  dbinfo::set_object_block_length(0);
  s.no_data = false;
  if (!s.srecord_open) return;
  detail::SRecord record;
  std::string problem;
  std::string_view line;
  while (s.srecord.next_line(line)) {
    switch (detail::read_srecord(line, record, problem)) {
      case detail::SRecordLine::not_a_record:
      // Inside the switch, continue goes to the next line of the while loop.
      case detail::SRecordLine::other_record:
        continue;
      case detail::SRecordLine::bad:
        // Kept in the shared state because the error text is composed later, by a separate call to
        // report_srecord_error.
        s.error_detail =
            "in line " + std::to_string(s.srecord.line_number()) + " (" + problem + ") of " + s.srecord_path;
        dbinfo::set_load_error_code(kSRecordBadRecord);
        return;
      case detail::SRecordLine::header:
        take_header(record);
        s.no_data = true;
        return;
      case detail::SRecordLine::data:
        if (record.length > 0)
          stage_record(record);
        else
          s.no_data = true;
        return;
    }
  }
}

// Passes over headers and empty data records, so a block length of 0 afterwards means the end or
// an error. The loop ends because each read clears no_data first and sets it only for a record it
// has consumed.
void read_srecord_object_block() {
  do {
    read_srecord_line();
  } while (srecord_map_state().no_data);
}

// Releases the memory only. The open flags keep their values until open_srecord_map_files resets
// them.
void close_srecord_map_files() {
  SRecordMapState& s = srecord_map_state();
  if (s.srecord_open) s.srecord.clear();
  if (s.map_open) close_map_file();
}

// Turns the current error code into the message stored in dbinfo. Call it before the next open,
// which clears both the code and the detail used by the two bad-content messages.
void report_srecord_error() {
  const SRecordMapState& s = srecord_map_state();
  std::string text;
  switch (dbinfo::get_load_error_code()) {
    case kSRecordNoFile:
      text = "ERROR - Neither MAP nor S-Record file " + std::string(dbinfo::get_load_file_name().view()) +
             " exists.";
      break;
    case kMapBadHeader:
      text = "ERROR - Invalid header in MAP file.";
      break;
    case kMapFileRefused:
      text = "ERROR - To Many Files or Insufficient Space.";
      break;
    case kMapLineRefused:
      text = "ERROR - Insufficient Space for Debug Line Numbers.";
      break;
    case kMapSymbolRefused:
      text = "ERROR - Insufficient Space for Debug Symbols.";
      break;
    case kSRecordBadRecord:
      text = "ERROR - Bad S-record " + s.error_detail + ".";
      break;
    case kMapBadContents:
      text = "ERROR - Bad MAP file: " + s.error_detail + ".";
      break;
    default:
      text = "ERROR - Unknown";
      break;
  }
  dbinfo::set_load_error_text(text);
}

// Recognising and opening are the same function, so a successful recognition leaves the files
// loaded; its answer is the load error code being 0.
FormatModule srecord_map_module() {
  return {.name = &srecord_module_name,
          .open = &open_srecord_map_files,
          .next_object_block = &read_srecord_object_block,
          .read_debug_information = &read_map_debug_information,
          .close = &close_srecord_map_files,
          .error_text = &report_srecord_error,
          .description = &srecord_module_description,
          .recognise = &open_srecord_map_files};
}

}  // namespace kv::load
