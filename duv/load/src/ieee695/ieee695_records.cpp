// The encoding of numbers and names and the records every part shares.
#include <algorithm>
#include <string>

#include "ieee695_reader.h"
#include "kv/dbinfo/per_core.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/ieee695_module.h"
#include "kv/unit_state.h"

namespace kv::load::ieee695 {
namespace {

// Decodes the numbers, names and common records that the other readers are built from. The
// routines work on one shared ReaderState: they move its position forward and leave results in
// number, name, index and assigned_value, where the next read may overwrite them. Looking at a
// byte is always bounded by the file size, with FF standing for a missing one. A failing read
// stores its reason through fail, and fail_record later puts the record and offset in front of it.
constexpr std::uint8_t kNoByte = 0xFF;
constexpr std::uint8_t kLongestNumber = 0x84;
constexpr std::uint8_t kLongestKnownNumber = 0x88;
constexpr std::uint8_t kNameCountLimit = 0x80;
constexpr std::uint32_t kBitsPerUnit = 8;

// The byte is taken from the current position, not from the offset given, so call this before
// stepping on.
std::string byte_at(std::size_t offset) {
  return "the byte $" + std::string(hex_byte(current_byte()).view()) + " " + at_offset(offset);
}

// One number without parentheses.
bool read_plain_number() {
  ReaderState& r = reader();
  const std::size_t start = r.position;
  const std::uint8_t first = current_byte();
  // Tested apart from the byte itself, because FF can also occur in the file and the two cases get
  // different messages.
  if (at_end()) {
    fail(kIeee695BadNumber, "the file ends where a number should be");
    return false;
  }
  if (first < 0x80) {
    r.number = first;
    step();
    return true;
  }
  // The low four bits give the count of bytes that follow, highest first: 82 12 34 yields 1234
  // hex, and 80 alone yields 0.
  if (first <= kLongestNumber) {
    step();
    std::uint32_t value = 0;
    for (std::uint8_t i = 0; i < (first & 0x0F); ++i) {
      if (at_end()) {
        fail(kIeee695BadNumber, "the file ends inside the number " + at_offset(start));
        return false;
      }
      value = value << 8 | current_byte();
      step();
    }
    r.number = value;
    return true;
  }
  // Five to eight bytes would not fit the 32-bit number, so they are refused with a code of their
  // own.
  if (first <= kLongestKnownNumber) {
    fail(kIeee695NumberTooLarge,
         "the number " + at_offset(start) + " has " + std::to_string(first & 0x0F) + " bytes");
    return false;
  }
  fail(kIeee695BadNumber, byte_at(start) + " is not a number");
  return false;
}

}  // namespace

ReaderState& reader() {
  static UnitState<ReaderState> s;
  return *s;
}

bool at_end() { return reader().position >= reader().file.size(); }

std::uint8_t current_byte() {
  const ReaderState& r = reader();
  return at_end() ? kNoByte : static_cast<std::uint8_t>(r.file[r.position]);
}

std::uint8_t next_byte() {
  const ReaderState& r = reader();
  return r.position + 1 < r.file.size() ? static_cast<std::uint8_t>(r.file[r.position + 1]) : kNoByte;
}

void step() {
  if (!at_end()) ++reader().position;
}

// Clamped to the file size, so an offset past the end simply reads as the end, and subtractions of
// the position from the size cannot go below zero.
void seek(std::uint32_t offset) { reader().position = std::min<std::size_t>(offset, reader().file.size()); }

// Includes the lengths that are too large to read, so that skip_numbers reports them and does not
// stop in front of them as if the run had ended.
bool is_number_byte(std::uint8_t byte) { return byte <= kLongestKnownNumber || byte == kExpressionOpen; }

std::string at_offset(std::size_t offset) { return "at offset " + std::to_string(offset); }

void fail(std::uint8_t code, std::string detail) {
  reader().error_detail = std::move(detail);
  dbinfo::set_load_error_code(code);
}

void fail_record(std::uint8_t code, std::string_view record, std::size_t offset) {
  ReaderState& r = reader();
  std::string detail = "The " + std::string(record) + " record " + at_offset(offset);
  // The reason stored by the failed read is wrapped, not lost: "The LD record at offset 64: the
  // file ends inside its data."
  if (!r.error_detail.empty()) detail += ": " + r.error_detail;
  fail(code, detail + ".");
}

// An expression yields its first number; the rest up to its closing
// parenthesis is dropped. One that the file ends inside is refused.
bool read_number() {
  // BE 05 03 BF yields 5 and leaves the position after BF.
  if (current_byte() != kExpressionOpen) return read_plain_number();
  const std::size_t start = reader().position;
  step();
  if (current_byte() == kExpressionOpen || !read_plain_number()) {
    if (reader().error_detail.empty()) fail(kIeee695BadNumber, "a nested expression " + at_offset(start));
    return false;
  }
  while (!at_end() && current_byte() != kExpressionClose) step();
  if (at_end()) {
    fail(kIeee695BadNumber, "the expression " + at_offset(start) + " has no closing parenthesis");
    return false;
  }
  step();
  return true;
}

bool read_string() {
  ReaderState& r = reader();
  const std::size_t start = r.position;
  const std::uint8_t count = current_byte();
  if (at_end() || count >= kNameCountLimit) {
    fail(kIeee695BadString,
         at_end() ? "the file ends where a name should be" : byte_at(start) + " is no name length");
    return false;
  }
  // The length byte itself is left out of the bytes remaining. Comparing before the copy matters,
  // since substr would quietly return a shorter name.
  if (r.file.size() - r.position - 1 < count) {
    fail(kIeee695BadString, "the file ends inside the name " + at_offset(start));
    return false;
  }
  r.name = r.file.substr(r.position + 1, count);
  r.position += 1 + count;
  return true;
}

// An empty run succeeds and leaves r.number alone; otherwise r.number ends up as the last number,
// which the header's format check relies on.
bool skip_numbers() {
  while (!at_end() && is_number_byte(current_byte()))
    if (!read_number()) return false;
  return true;
}

bool read_module_begin() {
  step();
  if (!read_string()) return false;
  // The second name is optional. A byte of 80 hex or more, or the end of the file, cannot be a
  // name length and counts as its absence.
  return current_byte() >= kNameCountLimit || read_string();
}

bool read_address_descriptor() {
  step();
  if (!read_number()) return false;
  if (reader().number != kBitsPerUnit) {
    fail(kIeee695NoAddressDescriptor, std::to_string(reader().number) + " bits per unit");
    return false;
  }
  // The units per address may be left out; when present they must be 1, 2 or 4.
  if (is_number_byte(current_byte())) {
    if (!read_number()) return false;
    const std::uint32_t units = reader().number;
    if (units != 1 && units != 2 && units != 4) {
      fail(kIeee695NoAddressDescriptor, std::to_string(units) + " units per address");
      return false;
    }
  }
  // The byte order the letter names makes no difference here.
  if (current_byte() == letter('L') || current_byte() == letter('M')) step();
  return true;
}

bool read_assigned_value() {
  // Both numbers go through r.number, so the symbol index is overwritten and the value remains.
  if (!read_number() || !read_number()) return false;
  reader().assigned_value = reader().number;
  return true;
}

bool read_checked_asn() {
  // Both bytes are checked before any step, so a mismatch leaves the position where it was.
  if (current_byte() != kAssignment || next_byte() != letter('N')) return false;
  step();
  step();
  return read_assigned_value();
}

bool read_assignment() {
  ReaderState& r = reader();
  if (current_byte() != kAssignment) return false;
  step();
  const std::uint8_t which = current_byte();
  step();
  switch (which) {
    case letter('G'):
      if (!read_number()) return false;
      write_status_line("Note - Execution start record found. Start address = $" +
                        std::string(hex_long(r.number).view()));
      // Ends the caller's scan of the part, in the header check as well as in the data part.
      r.part_loop = false;
      return true;
    case letter('I'):
    case letter('N'):
      return read_assigned_value();
    case letter('P'):
      if (!read_number()) return false;
      r.index = static_cast<std::uint16_t>(r.number);
      if (!read_number()) return false;
      r.assigned_value = r.number;
      // Later data segments are placed from here on, until the next ASP record moves the address
      // again.
      r.load_address = r.number;
      dbinfo::set_object_block_address(r.number);
      return true;
    case letter('S'):
      return read_number() && read_number();
    case letter('W'):
      if (!read_number()) return false;
      r.index = static_cast<std::uint16_t>(r.number);
      // Tests the full number, not the 16-bit index: 65541 would be cut to 5 and overwrite a real
      // pointer.
      if (r.number >= kPartCount) {
        fail(kIeee695NoPartPointer, "part pointer " + std::to_string(r.number) + " does not exist");
        return false;
      }
      if (!read_number()) return false;
      r.parts[r.index] = r.number;
      return true;
    case letter('A'):
    case letter('B'):
    case letter('F'):
    case letter('L'):
    case letter('M'):
    case letter('R'):
    case letter('X'):
      return skip_numbers();
    default:
      skip_numbers();
      // Set after the skip, so this reason replaces one that skip_numbers may have left.
      fail(kIeee695BadNumber, "the assignment letter is unknown");
      return false;
  }
}

bool read_name_record() {
  step();
  return read_number() && read_string();
}

// Letters, each with a number, come first, then one number, then the attribute number. F1 CE 00 00
// 26 01 gives index 38 and leaves 1 in r.number.
bool read_extension_attribute() {
  ReaderState& r = reader();
  step();
  while (current_byte() >= letter('A') && current_byte() <= letter('Z')) {
    step();
    if (!read_number()) return false;
  }
  if (!read_number()) return false;
  // Without this reset, a record that has no attribute number would keep the index of an earlier
  // one.
  r.index = 0;
  if (is_number_byte(current_byte())) {
    if (!read_number()) return false;
    r.index = static_cast<std::uint16_t>(r.number);
  }
  return skip_numbers();
}

}  // namespace kv::load::ieee695
