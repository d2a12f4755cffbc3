/*
 * Turns the text of a record into characters and bytes while remembering the first fault met.
 * Character, digit and end reads all skip blanks first and share one position, so the fields of a
 * record must be read in their written order. After a fault the digit reads stop advancing and
 * yield 0, which lets a caller read a whole run of bytes and ask once whether it was good.
 */
#include "record_cursor.h"

#include "kv/kstring.h"

namespace kv::load::detail {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string wrong_checksum_text(std::uint8_t found, std::uint8_t expected) {
  return "the checksum is " + std::string(hex_byte(found).view()) + ", it should be " +
         std::string(hex_byte(expected).view());
}

// Comparing as unsigned keeps characters from 128 up, which would be negative where char is signed
// and so pass as control characters.
std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
  return line;
}

void RecordCursor::skip_blanks() {
  while (position_ < line_.size() && is_blank(line_[position_])) ++position_;
}

char RecordCursor::next_character() {
  skip_blanks();
  if (position_ >= line_.size()) return 0;
  return upcase_char(line_[position_++]);
}

bool RecordCursor::at_end() {
  skip_blanks();
  return position_ >= line_.size();
}

int RecordCursor::digit() {
  // Returning before anything moves protects the first fault from being replaced by a later one.
  if (faulted()) return 0;
  skip_blanks();
  if (position_ >= line_.size()) {
    fault_ = Fault::end_of_line;
    return 0;
  }
  const int value = hex_digit_value(line_[position_]);
  if (value < 0) {
    fault_ = Fault::not_a_digit;
    fault_position_ = position_;
    return 0;
  }
  ++position_;
  return value;
}

std::uint8_t RecordCursor::byte() {
  const int high = digit();
  // The digits are read in two statements because the order matters: "1F" gives 1 and 15, thus 1
  // << 4 | 15 = 31. Blanks may even stand between the two.
  const int low = digit();
  return faulted() ? 0 : static_cast<std::uint8_t>(high << 4 | low);
}

std::string RecordCursor::fault_text() const {
  switch (fault_) {
    case Fault::none:
      return {};
    case Fault::end_of_line:
      return "the line is shorter than its byte count";
    case Fault::not_a_digit: {
      const auto code = static_cast<unsigned char>(line_[fault_position_]);
      const std::string shown = code > 32 && code < 127 ? "'" + std::string(1, static_cast<char>(code)) + "'"
                                                        : "code " + std::string(hex_byte(code).view()) + "h";
      // The stored position counts from 0, so a fault at position 4 is shown as column 5.
      return "character " + shown + " in column " + std::to_string(fault_position_ + 1) +
             " is not a hexadecimal digit";
    }
  }
  return {};
}

}  // namespace kv::load::detail
