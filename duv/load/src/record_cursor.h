// Reads one record line of an S-record or Intel HEX file from left to right,
// passing over blanks and tabs wherever they stand (the readers accept
// records written with blanks between their fields). The first fault (a
// character that is no hexadecimal digit, or the end of the line) is kept,
// so that a run of reads needs one check; columns count in the line as
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::load::detail {

class RecordCursor {
 public:
  explicit RecordCursor(std::string_view line) : line_(line) {}

  // The next character that is not a blank, upper-cased, or 0 at the end.
  char next_character();
  // Two hexadecimal digits; 0 once a fault was met.
  std::uint8_t byte();
  bool faulted() const { return fault_ != Fault::none; }
  // Only blanks are left.
  bool at_end();
  // Why the record is bad, for an error message; empty without a fault.
  std::string fault_text() const;

 private:
  enum class Fault : std::uint8_t { none, end_of_line, not_a_digit };

  int digit();
  void skip_blanks();

  std::string_view line_;
  std::size_t position_ = 0;
  Fault fault_ = Fault::none;
  std::size_t fault_position_ = 0;
};

// The value of a hexadecimal digit (either case), -1 for any other character.
int hex_digit_value(char c);

// What a record with a wrong checksum or text after its checksum is told.
std::string wrong_checksum_text(std::uint8_t found, std::uint8_t expected);
inline constexpr std::string_view kLongerThanItsCount = "the line is longer than its byte count";

// The line without its trailing blanks and control characters (a CR of a
// CR LF line end among them).
std::string_view without_line_end(std::string_view line);

}  // namespace kv::load::detail
