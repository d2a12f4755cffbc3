// The command-line options of the tools: "--name=value", and numbers that
// are decimal digits from the first character to the last.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace kv::tools {

// True when `argument` starts with `name` (which ends in "="); the rest goes to `value`.
inline bool value_of(std::string_view argument, std::string_view name, std::string& value) {
  if (!argument.starts_with(name)) return false;
  value = std::string(argument.substr(name.size()));
  return true;
}

// The number, or nothing when the text holds anything but its digits ("21x",
// " 21", "", "+21") or the number lies outside low..high.
inline std::optional<long> decimal_in_range(std::string_view text, long low, long high) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace kv::tools
