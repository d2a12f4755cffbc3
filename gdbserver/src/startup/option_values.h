// How the option handlers read their values out of the argument text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::gdbserver {

// The characters after the option's key (the first `key_length` characters).
inline std::string value_after(const std::string& argument, std::size_t key_length) {
  return key_length < argument.size() ? argument.substr(key_length) : std::string();
}
// The text after the first "=", empty without one.
std::string value_after_first_equals(const std::string& argument);
// A 32-bit integer in the run-time syntax (decimal, "$1F", "0x1F"); none when it is no number.
std::optional<std::int32_t> integer_value(std::string_view text);

}  // namespace kv::gdbserver
