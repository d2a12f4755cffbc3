// One S-record line of an image's record text, decoded without side effects.
// Hexadecimal digits are 0-9, A-F and a-f; the letters G to P stand for the
// digits 0 to 9 as well, in every digit position.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kv::probe {

enum class SRecordStatus : std::uint8_t {
  data,         // an S1, S2 or S3 line
  count,        // S5 or S6: the number of data lines before it, in `address`
  termination,  // S7, S8 or S9: the image's last record, its start address in `address`
  skipped,      // S0 and S4, lines not starting with "S"
  // Every status from here on is an invalid line.
  bad_type,  // "S" followed by no digit
  bad_count,
  bad_address,
  bad_data,
  bad_checksum,
  bad_length,  // shorter than its count, or text after the checksum
};

struct SRecordLine {
  std::uint8_t type = 0;
  std::uint32_t address = 0;
  std::uint8_t length = 0;
  std::array<std::uint8_t, 255> data{};
};

// The value of one digit character; -1 when it is none.
int srecord_digit_value(char c);
SRecordStatus parse_srecord_line(std::string_view line, SRecordLine& record);
std::string_view srecord_status_text(SRecordStatus status);
inline bool srecord_line_invalid(SRecordStatus status) { return status > SRecordStatus::skipped; }

}  // namespace kv::probe
