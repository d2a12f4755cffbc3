// Number/text conversions and the text and path helpers of the shared units.
// Hex texts are upper case and fixed width; parsing accepts the notations
// users type in commands and settings. Path delimiter is "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv {

inline constexpr char kPathDelimiter = '/';

// Number to text.
ShortStr255 hex_byte(std::uint8_t value);
ShortStr255 hex_word(std::uint16_t value);
ShortStr255 hex_long(std::uint32_t value);
ShortStr255 hex_int64(std::uint64_t value);
ShortStr255 hex_qword(std::uint64_t value);
ShortStr255 hex_int64_short(std::uint64_t value);  // no leading zeros, "0" for zero
// The low `digits` (at most 16) hex digits of `value`: hex_text(v, 8) is hex_long(v).
std::string hex_text(std::uint64_t value, int digits);
ShortStr255 binary_byte(std::uint8_t value);
ShortStr255 binary_word(std::uint16_t value);
ShortStr255 binary_long(std::uint32_t value);
ShortStr255 octal_byte(std::uint8_t value);        // 3 digits
ShortStr255 octal_word(std::uint16_t value);       // 6 digits
ShortStr255 octal_long(std::uint32_t value);       // 12 digits
ShortStr255 add_hex_prefix(std::string_view hex);  // "1F" -> "$1F", "-1F" -> "-$1F", "" -> ""
ShortStr255 long_to_str(std::int32_t value);
std::string true_false(bool value);   // "TRUE" / "FALSE"
ShortStr255 bool_to_str(bool value);  // true_false as a short string
// Fixed point, `decimals` digits after the point, right-aligned in `width`.
ShortStr255 real_to_str(double value, int width, int decimals);

// Text to number. Blanks (codes 0..32) around the number are ignored.
// Accepted: decimal; hex as "$1F", "0x1F" or "1FH"; otherwise the run-time
// integer syntax of val_int32. On failure `result` receives the 1-based
// position, within the text without its surrounding blanks, at which the
// conversion stopped, and the call returns false.
bool str_to_long(std::string_view text, std::int32_t& result);
bool str_to_longint(std::string_view text, std::int32_t& result);
bool str_to_integer(std::string_view text, std::int32_t& result);
bool str_to_word(std::string_view text, std::uint16_t& result);  // 0..65535

// The run-time integer syntax: optional sign, then decimal digits, or "$"/"0x"
// hex, "&" octal, "%" binary digits. Decimal is range-checked as signed 32
// bits; the prefixed bases take any 32-bit pattern ("$FFFFFFFF" is -1). No
// blanks are skipped. On failure `error_position` is the 1-based position of
// the offending character (one past the end when the text ends too early).
bool val_int32(std::string_view text, std::int32_t& result, std::size_t& error_position);

// Text helpers.
char upcase_char(char c);
std::string upper_case(std::string_view text);
ShortStr255 pad_right(std::string_view text, std::size_t n);  // n is capped at 255
ShortStr255 pad_left(std::string_view text, std::size_t n);
ShortStr255 pad_left_with(std::string_view text, char fill, std::size_t n);
ShortStr255 trim_trailing(std::string_view text);  // drops trailing codes 0..32
std::string trim_string(std::string_view text);    // drops leading and trailing codes 0..32
// The n-th word (from 1) of `text`; any run of delimiter characters separates
// two words, leading and trailing delimiters are skipped. Empty when fewer words.
ShortStr255 extract_word(std::size_t n, std::string_view text, std::string_view delimiters);
ShortStr255 copy_string(std::string_view text);

// Path helpers.
ShortStr255 just_filename(std::string_view path);  // after the last "/"
ShortStr255 just_pathname(std::string_view path);  // before the last "/"; "/x" gives "/"
// Appends "/" to a text of 3 or more characters not ending in "/", and to a
// two-character text whose second character is ":"; "." becomes "./".
ShortStr255 add_path_delimiter(std::string_view path);
// Replaces the extension of the file-name part, or appends "." + ext.
ShortStr255 force_extension(std::string_view name, std::string_view ext);
ShortStr255 last_path_component(std::string_view path);  // one trailing "/" ignored
ShortStr255 parent_path(std::string_view path);          // one trailing "/" ignored

// Texts of the transport error codes 10..17; empty for any other code.
ShortStr255 communication_error_text(int code);

}  // namespace kv
