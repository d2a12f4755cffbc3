/*
 * Cuts fixed-column fields out of one text line and turns them into numbers. Columns count from 1.
 * A field that does not parse sets an error flag, and while that flag is set each later number
 * fails too, so a caller can read several fields in a row and test the results together.
 */
#include "kv/prog/algo/field_reader.h"

#include <string>

#include "kv/kstring.h"

namespace kv::prog::algo {

bool FieldReader::separator(std::size_t column, char expected) const {
  // Column 0 or a column past the end gives false, so a short line fails the test without a read
  // outside it.
  return column >= 1 && column <= line_.size() && line_[column - 1] == expected;
}

bool FieldReader::separators(std::initializer_list<std::pair<std::size_t, char>> expected) const {
  for (const auto& [column, c] : expected) {
    if (!separator(column, c)) return false;
  }
  return true;
}

std::string_view FieldReader::text(std::size_t column, std::size_t width) const {
  if (column < 1 || column > line_.size()) return {};
  // substr cuts a width that runs past the end, so the field may come back shorter than asked.
  return line_.substr(column - 1, width);
}

std::string_view FieldReader::rest(std::size_t column) const {
  if (column < 1 || column > line_.size()) return {};
  return line_.substr(column - 1);
}

std::optional<std::int32_t> FieldReader::number(std::string_view field) {
  std::int32_t value = 0;
  if (error_ || !str_to_long(field, value)) {
    error_ = true;
    return std::nullopt;
  }
  return value;
}

std::optional<std::uint32_t> FieldReader::hex(std::size_t column, std::size_t width) {
  std::string_view field = text(column, width);
  // A "$" alone would read as 0 in no notation; an empty field must fail.
  if (field.empty()) {
    error_ = true;
    return std::nullopt;
  }
  std::optional<std::int32_t> value = number(std::string("$") + std::string(field));
  if (!value) return std::nullopt;
  // The cast keeps the bit pattern: -1 comes back as 0xFFFFFFFF.
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::int32_t> FieldReader::dec(std::size_t column, std::size_t width) {
  return number(text(column, width));
}

}  // namespace kv::prog::algo
