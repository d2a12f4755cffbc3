// The command-line options of the tools: "--name=value", numbers that are
// decimal digits from the first character to the last, and dotted IPv4
// addresses. A refused value is named with its option on stderr.
#pragma once

#include <charconv>
#include <cstdio>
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

// Four decimal numbers from 0 to 255, of one to three digits each, joined by
// dots: "127.0.0.1", not "127.0.0.1x", "1.2.3.4.5", "1.2.3" or "".
inline bool dotted_ipv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (!text.starts_with('.')) return false;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0 || digits > 3 || !decimal_in_range(text.substr(0, digits), 0, 255)) return false;
    text.remove_prefix(digits);
  }
  return text.empty();
}

// "kvsap: --port=21x refused: a number from 1 to 65535 is wanted".
inline void report_refused_option(std::string_view tool, std::string_view option, std::string_view value,
                                  std::string_view wanted) {
  std::fprintf(stderr, "%.*s: %.*s%.*s refused: %.*s is wanted\n", static_cast<int>(tool.size()), tool.data(),
               static_cast<int>(option.size()), option.data(), static_cast<int>(value.size()), value.data(),
               static_cast<int>(wanted.size()), wanted.data());
}

// The option's number, or nothing after the refusal line.
inline std::optional<long> number_option(std::string_view tool, std::string_view option,
                                         std::string_view value, long low, long high) {
  const std::optional<long> number = decimal_in_range(value, low, high);
  if (!number)
    report_refused_option(tool, option, value,
                          "a number from " + std::to_string(low) + " to " + std::to_string(high));
  return number;
}

// The option's address into `address`; false after the refusal line.
inline bool ipv4_option(std::string_view tool, std::string_view option, const std::string& value,
                        std::string& address) {
  if (!dotted_ipv4(value)) {
    report_refused_option(tool, option, value, "a dotted IPv4 address (such as 192.168.1.20)");
    return false;
  }
  address = value;
  return true;
}

}  // namespace kv::tools
