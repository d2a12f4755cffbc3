// One line of an Intel HEX file: ":", count, 16-bit address, record type,
// data, checksum. A record is checked in full: every character a hexadecimal
// digit, the line's length against its count, the checksum, and the data
// length of the address records (2 bytes for types 02 and 04, 4 for 03 and
// 05). The record type itself is left to the reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::load::detail {

enum class IntelHexLine : std::uint8_t {
  empty,         // nothing but blanks and control characters
  not_a_record,  // the first character that is not a blank is not ":"
  record,
  bad,
};

struct IntelHexRecord {
  std::uint8_t type = 0;
  std::uint16_t offset = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 255> data{};

  // The 16-bit value of the first two data bytes, most significant first.
  std::uint16_t word_value() const { return static_cast<std::uint16_t>(data[0] << 8 | data[1]); }
};

inline constexpr std::uint8_t kIntelData = 0x00;
inline constexpr std::uint8_t kIntelEndOfFile = 0x01;
inline constexpr std::uint8_t kIntelExtendedSegment = 0x02;
inline constexpr std::uint8_t kIntelStartSegment = 0x03;
inline constexpr std::uint8_t kIntelExtendedLinear = 0x04;
inline constexpr std::uint8_t kIntelStartLinear = 0x05;

// `problem` says what is wrong with a bad record.
IntelHexLine read_intel_hex(std::string_view line, IntelHexRecord& record, std::string& problem);

}  // namespace kv::load::detail
