// Lines of flash algorithm files, built at their fixed character positions.
#pragma once

#include <string>
#include <string_view>

namespace kv::session::testing {

// `line` with `text` written from character `position` (from 1), blanks
// filling any gap.
inline std::string put_at(std::string line, std::size_t position, std::string_view text) {
  if (line.size() < position - 1 + text.size()) line.resize(position - 1 + text.size(), ' ');
  line.replace(position - 1, text.size(), text);
  return line;
}

inline std::string address_range_line(std::string_view start, std::string_view end, std::string_view type,
                                      std::string_view mask, std::string_view extra) {
  return "ADDR_RANGE=" + std::string(start) + "/" + std::string(end) + "/" + std::string(type) + "/" +
         std::string(mask) + "/" + std::string(extra);
}

inline std::string trim_range_line(std::string_view low, std::string_view high, std::string_view reference) {
  return put_at(put_at(put_at("TRIM_RANGE=", 12, low), 20, "/" + std::string(high) + "/"), 30, reference);
}

inline std::string zunfo_trim_line(std::string_view value) { return put_at("ZUNFO_TRIM=", 22, value); }

}  // namespace kv::session::testing
