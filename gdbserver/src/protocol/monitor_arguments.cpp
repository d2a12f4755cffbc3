/*
 * Helpers for argument text that may be too short: a position past the end gives an empty view or
 * false, and empty text gives no number.
 */
#include "kv/gdbserver/monitor_arguments.h"

#include "kv/kstring.h"

namespace kv::gdbserver {

std::string_view text_from(std::string_view text, std::size_t position) {
  return position < text.size() ? text.substr(position) : std::string_view{};
}

bool flag_at(std::string_view text, std::size_t position) {
  return position < text.size() && text[position] != '0';
}

std::optional<std::uint32_t> monitor_number(std::string_view text) {
  std::int32_t value = 0;
  if (text.empty() || !str_to_long(text, value)) return std::nullopt;
  // A negative value wraps modulo 2^32, so -1 becomes 0xFFFFFFFF.
  return static_cast<std::uint32_t>(value);
}

}  // namespace kv::gdbserver
