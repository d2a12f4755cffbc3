// Text helpers: case, padding, trimming, words; the transport error texts.
#include <array>

#include "kv/kstring.h"

namespace kv {
namespace {

// The cast matters where char is signed: bytes from 128 up would be negative and count as blanks,
// so trimming would eat UTF-8 text. Control characters and NUL do count as blanks.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

constexpr std::size_t kShortCapacity = ShortStr255::capacity;

}  // namespace

// Changes ASCII letters only and ignores the locale; other bytes pass through as they are.
char upcase_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_case(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = upcase_char(c);
  return s;
}

// Only lengthens: text of n or more characters is not cut to n, and the padding stops at the
// string's capacity.
ShortStr255 pad_right(std::string_view text, std::size_t n) {
  ShortStr255 s(text);
  if (text.size() < n) s.resize(std::min(n, kShortCapacity), ' ');
  return s;
}

ShortStr255 pad_left_with(std::string_view text, char fill, std::size_t n) {
  // Capping n first keeps fill plus text within the capacity. The size test that follows keeps the
  // unsigned n - text.size() from wrapping. For example "7" with fill '0' and n = 3 gives "007".
  n = std::min(n, kShortCapacity);
  if (text.size() >= n) return ShortStr255(text);
  return ShortStr255(std::string(n - text.size(), fill) + std::string(text));
}

ShortStr255 pad_left(std::string_view text, std::size_t n) { return pad_left_with(text, ' ', n); }

ShortStr255 trim_trailing(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return ShortStr255(text);
}

std::string trim_string(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Words count from 1, and a run of delimiters separates only once, so there are no empty words:
// word 2 of ",,a,b" split at "," is "b". Zero or a number past the last word gives an empty
// string.
ShortStr255 extract_word(std::size_t n, std::string_view text, std::string_view delimiters) {
  if (n == 0) return {};
  std::size_t word = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    i = text.find_first_not_of(delimiters, i);
    if (i == std::string_view::npos) break;
    std::size_t end = text.find_first_of(delimiters, i);
    // The last word has no delimiter after it and runs to the end of the text.
    if (end == std::string_view::npos) end = text.size();
    if (++word == n) return ShortStr255(text.substr(i, end - i));
    i = end;
  }
  return {};
}

ShortStr255 copy_string(std::string_view text) { return ShortStr255(text); }

ShortStr255 communication_error_text(int code) {
  static constexpr std::array<const char*, 8> kTexts = {
      "Failed to establish communication.",    "The IP number specified was not found on the network.",
      "The device is locked by another user.", "Device has not been opened.",
      "Another connection is already open.",   "There are no open devices.",
      "Serial device is not present.",         "USB device is not present.",
  };
  constexpr int kFirstCode = 10;
  // Keeps the table index in range: codes 10 to 17 map to entries 0 to 7, so 12 gives the "locked
  // by another user" text. Other codes give an empty string.
  if (code < kFirstCode || code >= kFirstCode + static_cast<int>(kTexts.size())) return {};
  return ShortStr255(kTexts[static_cast<std::size_t>(code - kFirstCode)]);
}

}  // namespace kv
