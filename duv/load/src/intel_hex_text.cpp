/*
 * Decodes one line of Intel HEX text into a record the caller owns. Blank lines and lines that do
 * not start with a colon are told apart first; the rest is read in order through one cursor while
 * a running sum builds up. The record is filled in place before the checks are made, so its
 * contents count only when the result is IntelHexLine::record.
 */
#include "intel_hex_text.h"

#include "kv/kstring.h"
#include "record_cursor.h"

namespace kv::load::detail {
namespace {

// The data bytes an address record must carry; -1 for types of any length.
int required_length(std::uint8_t type) {
  switch (type) {
    case kIntelExtendedSegment:
    case kIntelExtendedLinear:
      return 2;
    case kIntelStartSegment:
    case kIntelStartLinear:
      return 4;
    default:
      return -1;
  }
}

}  // namespace

IntelHexLine read_intel_hex(std::string_view line, IntelHexRecord& record, std::string& problem) {
  RecordCursor cursor(without_line_end(line));
  const char first = cursor.next_character();
  if (first == 0) return IntelHexLine::empty;
  if (first != ':') return IntelHexLine::not_a_record;

  record.length = cursor.byte();
  const std::uint8_t high = cursor.byte();
  const std::uint8_t low = cursor.byte();
  record.offset = static_cast<std::uint16_t>(high << 8 | low);
  record.type = cursor.byte();
  std::uint32_t sum = record.length + high + low + record.type;
  // After a fault in the header the count is taken as 0, so no data is read on the strength of a
  // bad length.
  const std::uint8_t count = cursor.faulted() ? 0 : record.length;
  for (std::uint16_t i = 0; i < count; ++i) {
    record.data[i] = cursor.byte();
    sum += record.data[i];
  }
  const std::uint8_t checksum = cursor.byte();
  if (cursor.faulted()) {
    problem = cursor.fault_text();
    return IntelHexLine::bad;
  }
  if (!cursor.at_end()) {
    problem = kLongerThanItsCount;
    return IntelHexLine::bad;
  }
  // The checksum brings the sum of the record's bytes to 0 modulo 256: for :0100000041BE the sum
  // is 0x42, and 0x100 - 0x42 is 0xBE. A sum ending in 00 gives 0x100, which the cast turns into
  // 0.
  const auto expected = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
  if (checksum != expected) {
    problem = wrong_checksum_text(checksum, expected);
    return IntelHexLine::bad;
  }
  const int required = required_length(record.type);
  if (required >= 0 && record.length != required) {
    problem = "a record of type " + std::string(hex_byte(record.type).view()) + " carries " +
              std::to_string(required) + " data bytes, not " + std::to_string(record.length);
    return IntelHexLine::bad;
  }
  return IntelHexLine::record;
}

}  // namespace kv::load::detail
