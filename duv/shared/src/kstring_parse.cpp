// Text to number in the notations users type: decimal, "$1F", "0x1F", "1FH"
// and the run-time integer syntax ("&" octal, "%" binary).
#include "kv/kstring.h"

namespace kv {
namespace {

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view strip_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// Parses `text` as unsigned digits of `base` from index `start` to the end,
// up to `limit`. On failure `error_position` is 1-based in `text`.
bool parse_digits(std::string_view text, std::size_t start, unsigned base, std::uint64_t limit,
                  std::uint64_t& value, std::size_t& error_position) {
  if (start >= text.size()) {
    error_position = text.size() + 1;
    return false;
  }
  value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    int d = digit_value(text[i]);
    if (d >= static_cast<int>(base)) {
      error_position = i + 1;
      return false;
    }
    value = value * base + static_cast<unsigned>(d);
    if (value > limit) {
      error_position = i + 1;
      return false;
    }
  }
  return true;
}

// Base prefixes of the run-time syntax at `i`: sets base and moves i past it.
unsigned take_base_prefix(std::string_view text, std::size_t& i) {
  if (i < text.size()) {
    switch (text[i]) {
      case '$':
        ++i;
        return 16;
      case '&':
        ++i;
        return 8;
      case '%':
        ++i;
        return 2;
      case '0':
        if (i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
          i += 2;
          return 16;
        }
        break;
      default:
        break;
    }
  }
  return 10;
}

// Signed value with optional sign and base prefix. Decimal is range-checked
// against [min, max]; prefixed bases take any pattern up to `pattern_limit`.
bool parse_number(std::string_view text, std::int64_t min, std::int64_t max, std::uint64_t pattern_limit,
                  std::int64_t& result, std::size_t& error_position) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = take_base_prefix(text, i);
  std::uint64_t limit = base == 10 ? static_cast<std::uint64_t>(negative ? -min : max) : pattern_limit;
  std::uint64_t magnitude = 0;
  if (!parse_digits(text, i, base, limit, magnitude, error_position)) return false;
  std::int64_t value;
  if (base == 10) {
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  } else {
    // A bit pattern: reinterpret within the width of the type, then negate.
    std::int64_t pattern = static_cast<std::int64_t>(magnitude);
    if (pattern > max) pattern -= static_cast<std::int64_t>(pattern_limit) + 1;
    value = negative ? -pattern : pattern;
    if (value < min || value > max) {
      error_position = text.size();
      return false;
    }
  }
  result = value;
  return true;
}

// The typed notations: "1FH" (trailing H) is hex; the rest is run-time syntax.
bool parse_user_number(std::string_view text, std::int64_t min, std::int64_t max, std::uint64_t pattern_limit,
                       std::int64_t& result, std::size_t& error_position) {
  text = strip_blanks(text);
  if (text.size() >= 2 && (text.back() == 'H' || text.back() == 'h')) {
    std::size_t i = 0;
    bool negative = text[0] == '-';
    if (negative || text[0] == '+') i = 1;
    std::uint64_t magnitude = 0;
    if (parse_digits(text.substr(0, text.size() - 1), i, 16, pattern_limit, magnitude, error_position)) {
      std::int64_t pattern = static_cast<std::int64_t>(magnitude);
      if (pattern > max) pattern -= static_cast<std::int64_t>(pattern_limit) + 1;
      std::int64_t value = negative ? -pattern : pattern;
      if (value >= min && value <= max) {
        result = value;
        return true;
      }
      error_position = text.size();
      return false;
    }
    // Not hex digits before the H: report where the plain syntax stops.
  }
  return parse_number(text, min, max, pattern_limit, result, error_position);
}

}  // namespace

bool val_int32(std::string_view text, std::int32_t& result, std::size_t& error_position) {
  std::int64_t value = 0;
  if (!parse_number(text, INT32_MIN, INT32_MAX, UINT32_MAX, value, error_position)) return false;
  result = static_cast<std::int32_t>(value);
  return true;
}

bool str_to_long(std::string_view text, std::int32_t& result) {
  std::int64_t value = 0;
  std::size_t position = 0;
  if (!parse_user_number(text, INT32_MIN, INT32_MAX, UINT32_MAX, value, position)) {
    result = static_cast<std::int32_t>(position);
    return false;
  }
  result = static_cast<std::int32_t>(value);
  return true;
}

bool str_to_longint(std::string_view text, std::int32_t& result) { return str_to_long(text, result); }
bool str_to_integer(std::string_view text, std::int32_t& result) { return str_to_long(text, result); }

bool str_to_word(std::string_view text, std::uint16_t& result) {
  std::int64_t value = 0;
  std::size_t position = 0;
  if (!parse_user_number(text, 0, UINT16_MAX, UINT16_MAX, value, position)) {
    result = static_cast<std::uint16_t>(position);
    return false;
  }
  result = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace kv
