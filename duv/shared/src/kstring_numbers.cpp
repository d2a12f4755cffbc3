// Number to text: fixed-width, upper-case digits.
#include <algorithm>
#include <cstdio>

#include "kv/kstring.h"

namespace kv {
namespace {

// `digits` digits of `value` in base 2^bits, most significant first.
ShortStr255 fixed_digits(std::uint64_t value, int digits, int bits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[64];
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  // Fills from the right, taking the lowest digit first; bits beyond the requested digits are
  // dropped, so 0x1FF in two hex digits is "FF". The text has no terminator, hence the explicit
  // length below.
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = kDigits[value & mask];
    value >>= bits;
  }
  return ShortStr255(std::string_view(text, static_cast<std::size_t>(digits)));
}

}  // namespace

ShortStr255 hex_byte(std::uint8_t value) { return fixed_digits(value, 2, 4); }
ShortStr255 hex_word(std::uint16_t value) { return fixed_digits(value, 4, 4); }
ShortStr255 hex_long(std::uint32_t value) { return fixed_digits(value, 8, 4); }
ShortStr255 hex_int64(std::uint64_t value) { return fixed_digits(value, 16, 4); }
ShortStr255 hex_qword(std::uint64_t value) { return hex_int64(value); }
std::string hex_text(std::uint64_t value, int digits) {
  // Sixteen hex digits cover 64 bits and fit the buffer; zero or negative counts give empty text.
  return fixed_digits(value, std::clamp(digits, 0, 16), 4).str();
}

ShortStr255 hex_int64_short(std::uint64_t value) {
  ShortStr255 full = hex_int64(value);
  std::string_view digits = full.view();
  std::size_t first = digits.find_first_not_of('0');
  // Zero has no digit other than '0', so it needs its own case; 0x1F0 gives "1F0".
  return first == std::string_view::npos ? ShortStr255("0") : ShortStr255(digits.substr(first));
}

ShortStr255 binary_byte(std::uint8_t value) { return fixed_digits(value, 8, 1); }
ShortStr255 binary_word(std::uint16_t value) { return fixed_digits(value, 16, 1); }
ShortStr255 binary_long(std::uint32_t value) { return fixed_digits(value, 32, 1); }
ShortStr255 octal_byte(std::uint8_t value) { return fixed_digits(value, 3, 3); }
ShortStr255 octal_word(std::uint16_t value) { return fixed_digits(value, 6, 3); }
// Twelve octal digits hold 36 bits, so the first is always 0: the largest value gives
// "037777777777".
ShortStr255 octal_long(std::uint32_t value) { return fixed_digits(value, 12, 3); }

ShortStr255 add_hex_prefix(std::string_view hex) {
  if (hex.empty()) return {};
  // The sign stays ahead of the prefix, the order parse_number reads: "-1F" becomes "-$1F".
  if (hex.front() == '-') return ShortStr255("-$" + std::string(hex.substr(1)));
  return ShortStr255("$" + std::string(hex));
}

ShortStr255 long_to_str(std::int32_t value) { return ShortStr255(std::to_string(value)); }

std::string true_false(bool value) { return value ? "TRUE" : "FALSE"; }
ShortStr255 bool_to_str(bool value) { return ShortStr255(true_false(value)); }

// The limits keep the output inside the buffer: a double has at most 309 digits before the point,
// plus sign, point and 60 decimals. Width is a minimum, padded on the left.
ShortStr255 real_to_str(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  char text[512];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  return ShortStr255(text);
}

}  // namespace kv
