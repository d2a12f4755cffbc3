/*
 * Converts between hexadecimal parameter texts and 32-bit integers. The three readers share one
 * conversion and differ only in how they report failure: an exception, a default or a false
 * result.
 */
#include "kv/prog/param_text.h"

#include "kv/kstring.h"

namespace kv::prog {
namespace {

bool read_hex_parameter(std::string_view text, std::int32_t& value) {
  const ShortStr255 prefixed = add_hex_prefix(ShortStr255(text).view());
  std::size_t error_position = 0;
  return val_int32(prefixed.view(), value, error_position);
}

}  // namespace

std::int32_t param_str_to_int(std::string_view text) {
  std::int32_t value = 0;
  if (!read_hex_parameter(text, value)) throw ParamConversionError(ShortStr255(text).str());
  return value;
}

// A text that converts to the default looks the same as a failure.
std::int32_t param_str_to_int_def(std::string_view text, std::int32_t default_value) {
  std::int32_t value = 0;
  return read_hex_parameter(text, value) ? value : default_value;
}

bool param_try_str_to_int(std::string_view text, std::uint32_t& value) {
  std::int32_t converted = 0;
  if (!read_hex_parameter(text, converted)) return false;
  // Negative texts wrap: "-1" gives 0xFFFFFFFF.
  value = static_cast<std::uint32_t>(converted);
  return true;
}

ShortStr255 int_to_str(std::int32_t value) {
  // Unsigned, so the upper half shifts down without sign bits; 31 becomes "0000" and "001F".
  const auto bits = static_cast<std::uint32_t>(value);
  return ShortStr255(hex_word(static_cast<std::uint16_t>(bits >> 16)).str() +
                     hex_word(static_cast<std::uint16_t>(bits)).str());
}

bool return_false_stub() { return false; }

}  // namespace kv::prog
