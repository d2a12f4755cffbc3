/*
 * Decodes one line into a record and checks it in the same left-to-right pass. The cursor delivers
 * the bytes and holds back its first fault, while the sum for the checksum grows with each byte
 * read. The record's address, length and data are usable only when the result is header or data,
 * since a bad line may leave them partly overwritten.
 */
#include "srecord_text.h"

#include "kv/kstring.h"
#include "record_cursor.h"

namespace kv::load::detail {
namespace {

// Address bytes of S0 to S3.
constexpr std::array<std::uint32_t, 4> kAddressBytes = {2, 2, 3, 4};

}  // namespace

SRecordLine read_srecord(std::string_view line, SRecord& record, std::string& problem) {
  RecordCursor cursor(without_line_end(line));
  if (cursor.next_character() != 'S') return SRecordLine::not_a_record;
  const char type = cursor.next_character();
  if (type < '0' || type > '9') return SRecordLine::not_a_record;
  if (type > '3') return SRecordLine::other_record;
  record.type = static_cast<std::uint8_t>(type - '0');

  const std::uint8_t count = cursor.byte();
  const std::uint32_t address_bytes = kAddressBytes[record.type];
  std::uint32_t sum = count;
  std::uint32_t address = 0;
  for (std::uint32_t i = 0; i < address_bytes; ++i) {
    const std::uint8_t b = cursor.byte();
    address = address << 8 | b;
    sum += b;
  }
  // Guards the subtraction below from going negative. A faulted cursor is let through, so that its
  // own, more exact reason is reported.
  if (!cursor.faulted() && count < address_bytes + 1) {
    problem = "the byte count " + std::string(hex_byte(count).view()) + " is below the address size";
    return SRecordLine::bad;
  }
  record.address = address;
  // A count of 13h is 19, so an S1 record holds 19 - 2 - 1 = 16 data bytes. After a fault the
  // count means nothing and no data is read.
  record.length = cursor.faulted() ? 0 : static_cast<std::uint16_t>(count - address_bytes - 1);
  for (std::uint16_t i = 0; i < record.length; ++i) {
    record.data[i] = cursor.byte();
    sum += record.data[i];
  }
  const std::uint8_t checksum = cursor.byte();
  if (cursor.faulted()) {
    problem = cursor.fault_text();
    return SRecordLine::bad;
  }
  if (!cursor.at_end()) {
    problem = kLongerThanItsCount;
    return SRecordLine::bad;
  }
  // The complement of the sum's low byte: for S1030000FC the sum is 03 and the expected checksum
  // FC.
  const auto expected = static_cast<std::uint8_t>(~sum);
  if (checksum != expected) {
    problem = wrong_checksum_text(checksum, expected);
    return SRecordLine::bad;
  }
  // Computed in 64 bits so that it cannot wrap: at FFFFFFFF one byte still fits, two do not.
  if (record.length > 0 && std::uint64_t{address} + record.length - 1 > 0xFFFFFFFFu) {
    problem = "the data runs past address FFFFFFFF";
    return SRecordLine::bad;
  }
  return record.type == 0 ? SRecordLine::header : SRecordLine::data;
}

}  // namespace kv::load::detail
