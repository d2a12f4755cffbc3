// Format module 2: the file, its header check, the data part block by block,
// and the error texts.
#include <array>
#include <cctype>
#include <string>

#include "file_checks.h"
#include "ieee695_reader.h"
#include "kv/dbinfo/per_core.h"
#include "kv/kstring.h"
#include "kv/load/ieee695_module.h"
#include "module_guard.h"
#include "text_file.h"

namespace kv::load {
namespace {

using namespace ieee695;

// Opens a load file, checks its header and then hands out the data part one block per call.
// open_file reads the whole file into the shared ReaderState and leaves the reader open only if
// check_header accepts it. Each next_block call resumes at the stored position and stages at most
// one block in dbinfo; a length of 0 with error code 0 means the data has ended. Failures leave a
// code in dbinfo and a detail in the reader, which report_ieee695_error joins into one text.
constexpr std::uint32_t kAbsoluteFormat = 1;
constexpr std::uint16_t kObjectFormatAttribute = 38;
constexpr std::uint8_t kHeaderPartPointers = 8;
constexpr std::uint8_t kMaxSegmentBytes = 0x7F;
constexpr std::uint64_t kAddressSpaceEnd = 0x100000000u;

// The load file, or the same name with the extension "695".
bool read_file() {
  ReaderState& r = reader();
  std::string name(dbinfo::get_load_file_name().view());
  if (!detail::usable_load_file_name(name)) name = std::string(force_extension(name, "695").view());
  if (!detail::usable_load_file_name(name) || !detail::read_whole_file(name, r.file)) {
    r.file.clear();
    // The detail is the bare file name here, because error_base_text builds it into the middle of
    // its sentence.
    fail(kIeee695NoFile, name);
    return false;
  }
  r.position = 0;
  return true;
}

// Steps 4 to 7 of the header check; the error code on failure.
std::uint8_t check_header() {
  ReaderState& r = reader();
  if (!read_module_begin()) return kIeee695NoModuleBegin;
  if (!read_address_descriptor()) return kIeee695NoAddressDescriptor;
  // Eight assignment records must follow, and the ASW ones among them fill r.parts. A pointer that
  // none of them sets keeps the 0 from open_file and is refused below if it is the extension or
  // data part.
  for (std::uint8_t i = 0; i < kHeaderPartPointers; ++i)
    if (!read_assignment()) return kIeee695NoPartPointer;
  if (r.parts[kExtensionPart] == 0 || r.parts[kDataPart] == 0) return kIeee695NullPart;
  seek(r.parts[kExtensionPart]);
  bool format_seen = false;
  r.part_loop = true;
  while (!at_end() && r.part_loop) {
    const std::size_t start = r.position;
    bool ok = false;
    switch (current_byte()) {
      case kAssignment:
        ok = read_assignment();
        break;
      case kName:
        ok = read_name_record();
        break;
      case kAttribute:
        ok = read_extension_attribute();
        if (ok && r.index == kObjectFormatAttribute) {
          format_seen = true;
          // Stopping at once keeps the last number of this record in r.number, where the test
          // after the loop expects the format value.
          r.part_loop = false;
        }
        break;
      default:
        break;
    }
    // A byte that starts none of the three records leaves ok false, so it is refused here and not
    // skipped.
    if (!ok) {
      fail_record(kIeee695BadExtensionPart, "address-descriptor extension part's", start);
      return kIeee695BadExtensionPart;
    }
  }
  // An ASG record or the end of the file can also end the loop; without the format attribute the
  // file is then refused.
  if (!format_seen || r.number != kAbsoluteFormat) return kIeee695NotAbsolute;
  return 0;
}

void open_file() {
  ReaderState& r = reader();
  r.open = false;
  r.error_detail.clear();
  r.parts = {};
  dbinfo::set_load_error_code(0);
  if (!read_file()) return;
  if (const std::uint8_t code = check_header(); code != 0) {
    // This replaces the more general code a number or string read may have set, while the detail
    // with the exact reason stays.
    dbinfo::set_load_error_code(code);
    r.file.clear();
    return;
  }
  r.more_segments = false;
  r.repeats_left = 0;
  r.repeats_in_load = 0;
  // The seek to the data part waits for the first next_block call, so other parts may be read in
  // between.
  r.seek_pending = true;
  r.open = true;
}

// Stages one segment of an LD record; false when none follows (or it is
// cut short, with the error set). A segment of no bytes is passed over:
// staged, its length 0 would end the object data and lose what follows.
bool stage_segment(std::size_t record_start) {
  ReaderState& r = reader();
  while (!at_end() && current_byte() == 0) step();
  // Lengths run from 1 to 127. A byte of 80 hex or more belongs to the next record and is left
  // unread, which tells the caller that this LD is finished.
  const std::uint8_t count = current_byte();
  if (at_end() || count > kMaxSegmentBytes) return false;
  if (r.file.size() - r.position - 1 < count) {
    fail(kIeee695BadDataPart, "the file ends inside its data");
    fail_record(kIeee695BadDataPart, "LD", record_start);
    return false;
  }
  // The end is exclusive: 16 bytes at FFFFFFF0 give exactly 100000000 and pass, 17 do not. The sum
  // is 64 bits wide and so cannot wrap.
  if (r.load_address + count > kAddressSpaceEnd) {
    fail(kIeee695BadDataPart, "its data runs past address FFFFFFFF");
    fail_record(kIeee695BadDataPart, "LD", record_start);
    return false;
  }
  std::array<std::uint8_t, dbinfo::kMaxObjectBlockBytes> block{};
  for (std::uint8_t i = 0; i < count; ++i) block[i] = static_cast<std::uint8_t>(r.file[r.position + 1 + i]);
  r.position += 1 + count;
  dbinfo::set_object_block_address(static_cast<std::uint32_t>(r.load_address));
  dbinfo::set_object_block_length(count);
  dbinfo::set_object_block_data(block);
  r.load_address += count;
  return true;
}

// The repeat count of an RE record, bounded so that a crafted count cannot
// stage billions of copies or wrap past the end of the address space.
bool read_repeat(std::size_t start) {
  ReaderState& r = reader();
  step();
  if (!read_number()) {
    fail_record(kIeee695BadDataPart, "RE", start);
    return false;
  }
  const std::uint32_t count = r.number;
  // Compared with what is left of the allowance, since adding a huge count to the running total
  // could wrap and pass.
  if (count > kIeee695MaxRepeatedBlocks - r.repeats_in_load) {
    fail(kIeee695BadDataPart, "it repeats a block " + std::to_string(count) +
                                  " times, and a load repeats at most " +
                                  std::to_string(kIeee695MaxRepeatedBlocks) + " blocks");
    fail_record(kIeee695BadDataPart, "RE", start);
    return false;
  }
  r.repeats_in_load += count;
  r.repeats_left = count;
  return true;
}

// A block may end on the last address, since the sum is then equal to the limit.
bool repeat_fits(std::uint64_t address, std::uint16_t length) { return address + length <= kAddressSpaceEnd; }

void next_block() {
  ReaderState& r = reader();
  dbinfo::set_load_error_code(0);
  r.error_detail.clear();
  // While repeats remain, the staged length must survive, because the repeat branch reads it back;
  // otherwise 0 makes a return without a block read as the end of the data.
  if (r.repeats_left == 0) dbinfo::set_object_block_length(0);
  dbinfo::set_object_block_address(static_cast<std::uint32_t>(r.load_address));
  if (!r.open) return;
  if (r.seek_pending) {
    r.seek_pending = false;
    r.repeats_left = 0;
    seek(r.parts[kDataPart]);
  }
  // A repeat stages no new bytes, it only moves the address. After an RE count of 2, a 16-byte
  // block at 1000 hex is staged from the file, then offered again at 1010 and 1020.
  if (r.repeats_left > 0) {
    --r.repeats_left;
    const std::uint16_t length = dbinfo::get_object_block_length();
    if (!repeat_fits(r.load_address, length)) {
      fail(kIeee695BadDataPart, "the repeated block runs past address FFFFFFFF");
      dbinfo::set_object_block_length(0);
      return;
    }
    r.load_address += length;
    return;
  }
  // Continues the LD record of an earlier call. The start passed is that of the segment, so an
  // error here names the segment's offset, not the record's.
  if (r.more_segments && stage_segment(r.position)) return;
  r.more_segments = false;
  // A false from stage_segment means either no more segments or an error; only the code tells them
  // apart, and after an error the scan must not go on.
  if (dbinfo::get_load_error_code() != 0) return;
  r.part_loop = true;
  while (!at_end() && r.part_loop) {
    const std::size_t start = r.position;
    bool ok = true;
    const char* record = "AS";
    switch (current_byte()) {
      case kAssignment:
        // An ASP record sets load_address in here, which places the segments that follow. An ASG
        // record clears part_loop and so ends the data.
        ok = read_assignment();
        break;
      case kSectionBegin:
        record = "SB";
        step();
        ok = read_number();
        break;
      case kRepeatData:
        // read_repeat has already reported its failure, so going through the common report below
        // would wrap the message twice.
        if (!read_repeat(start)) return;
        break;
      case kLoadData:
        // An LD without data is passed over, like an empty segment.
        step();
        r.more_segments = stage_segment(start);
        if (r.more_segments || dbinfo::get_load_error_code() != 0) return;
        break;
      default:
        r.part_loop = false;
        break;
    }
    if (!ok) {
      fail_record(kIeee695BadDataPart, record, start);
      return;
    }
  }
}

void close_file() {
  ReaderState& r = reader();
  r.file.clear();
  // Clearing alone keeps the buffer allocated; this asks for the memory of the whole file back.
  r.file.shrink_to_fit();
  r.open = false;
}

std::string error_base_text(std::uint8_t code) {
  switch (code) {
    case kIeee695NoFile:
      return "ERROR - Load file " + reader().error_detail + " does not exist.";
    case kIeee695BadString:
      return "ERROR - Invalid string in 695 file.";
    case kIeee695BadNumber:
      return "ERROR - Invalid count/number in 695 file.";
    case kIeee695NoModuleBegin:
      return "ERROR - Invalid 695 header, no Module Beginning.";
    case kIeee695NoAddressDescriptor:
      return "ERROR - Invalid 695 header, no Address Descriptor.";
    case kIeee695NoPartPointer:
      return "ERROR - Invalid 695 header, missing File Part Pointer.";
    case kIeee695NullPart:
      return "ERROR - Invalid 695 header, null Expansion or Data File Part.";
    case kIeee695BadExtensionPart:
      return "ERROR - Invalid 695 header, Invalid Expansion File Part.";
    case kIeee695NotAbsolute:
      return "ERROR - Not an ABSOLUTE 695 file, can not be loaded.";
    case kIeee695BadDataPart:
      return "ERROR - Invalid 695 file Section Address.";
    case kIeee695BadDebugBlock:
      return "ERROR - Invalid 695 file debug block.";
    case kIeee695NoSpaceForDebugInfo:
      return "ERROR - Insufficient space to load 695 debug info.";
    case kIeee695NoMemory:
      return "ERROR - Not enough memory to allocate data structures.";
    case kIeee695NumberTooLarge:
      return "ERROR - Number too larger in IEEE695 value.";
    case kIeee695BadExternalPart:
      return "ERROR - Invalid 695 file external part.";
    default:
      return "ERROR - Unknown";
  }
}

// The text must not be empty, as its first and last characters are read. "part pointer 9 does not
// exist" gains a capital and a full stop; texts from fail_record already have both.
std::string as_sentence(std::string text) {
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (text.back() != '.') text += '.';
  return text;
}

}  // namespace

void ieee695_module_name() { dbinfo::set_load_format_name("IEEE695"); }
ShortStr255 ieee695_module_description() { return "IEEE-695 Object/Debug | *.695"; }

void DEBUG_DLL_OPEN_695() { detail::run_module_routine(&open_file, kIeee695NoMemory); }
void DEBUG_DLL_LOAD_695() { detail::run_module_routine(&next_block, kIeee695NoMemory); }

void DEBUG_DLL_CLOSE_695() { close_file(); }

void report_ieee695_error() {
  const std::uint8_t code = dbinfo::get_load_error_code();
  std::string text = error_base_text(code);
  const std::string& detail = reader().error_detail;
  // For a missing file the detail is already part of the base text and would appear twice.
  if (code != kIeee695NoFile && !detail.empty()) text += " " + as_sentence(detail);
  dbinfo::set_load_error_text(text);
}

// Recognising is the same routine as opening, so it too reads the file, checks the header and
// replaces the shared reader state.
FormatModule ieee695_module() {
  return {.name = &ieee695_module_name,
          .open = &DEBUG_DLL_OPEN_695,
          .next_object_block = &DEBUG_DLL_LOAD_695,
          .read_debug_information = &DEBUG_DLL_DEBUG_695,
          .close = &DEBUG_DLL_CLOSE_695,
          .error_text = &report_ieee695_error,
          .description = &ieee695_module_description,
          .recognise = &DEBUG_DLL_OPEN_695};
}

}  // namespace kv::load
