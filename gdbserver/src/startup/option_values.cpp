/*
 * Cuts the value out of an option's text and reads it as a number where one is wanted.
 */
#include "option_values.h"

#include "kv/kstring.h"

namespace kv::gdbserver {

std::string value_after_first_equals(const std::string& argument) {
  // Only the first sign divides, so "-x=a=b" gives "a=b".
  const std::size_t equals = argument.find('=');
  return equals == std::string::npos ? std::string() : argument.substr(equals + 1);
}

std::optional<std::int32_t> integer_value(std::string_view text) {
  std::int32_t value = 0;
  std::size_t error_position = 0;
  // Empty text is turned away before the parser sees it, so "-gdbmiport=" gives no value rather
  // than a number.
  if (text.empty() || !val_int32(text, value, error_position)) return std::nullopt;
  return value;
}

}  // namespace kv::gdbserver
