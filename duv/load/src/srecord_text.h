// One line of an S-record file. S0 to S3 records are checked in full: the
// byte count against the address size, every character a hexadecimal digit,
// the line's length against its count, the checksum, and data that would run
// past the top of the 32-bit address space. Other record types are only
// recognised.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::load::detail {

enum class SRecordLine : std::uint8_t {
  not_a_record,  // text that does not start with "S" and a digit
  header,        // S0
  data,          // S1, S2, S3 (possibly with no data bytes)
  other_record,  // S4 to S9
  bad,           // an S0 to S3 record that fails a check
};

struct SRecord {
  std::uint8_t type = 0;
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, 255> data{};
};

// `problem` says what is wrong with a bad record.
SRecordLine read_srecord(std::string_view line, SRecord& record, std::string& problem);

}  // namespace kv::load::detail
