// Fixed-column fields of an algorithm-file line (columns count from 1). A
// field that does not read sets the file's error flag; once the flag is set
// no later number field is read: each counts as failing and leaves its
// target as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kv::prog::algo {

class FieldReader {
 public:
  FieldReader(std::string_view line, bool& error_flag) : line_(line), error_(error_flag) {}

  bool separator(std::size_t column, char expected) const;
  bool separators(std::initializer_list<std::pair<std::size_t, char>> expected) const;
  // `width` characters read as hexadecimal.
  std::optional<std::uint32_t> hex(std::size_t column, std::size_t width);
  // `width` characters in the run time's integer notation (decimal unless prefixed).
  std::optional<std::int32_t> dec(std::size_t column, std::size_t width);
  // Up to `width` characters; fewer at the end of the line.
  std::string_view text(std::size_t column, std::size_t width) const;
  std::string_view rest(std::size_t column) const;
  std::size_t length() const { return line_.size(); }
  bool error() const { return error_; }
  void fail() { error_ = true; }

 private:
  std::optional<std::int32_t> number(std::string_view text);

  std::string_view line_;
  bool& error_;
};

}  // namespace kv::prog::algo
