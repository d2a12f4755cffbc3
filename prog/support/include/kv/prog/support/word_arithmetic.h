// Words and longs of this library as unsigned values: joining halves and
// comparing.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kv::prog {

constexpr std::uint32_t make_long(std::uint16_t high, std::uint16_t low) {
  return (std::uint32_t{high} << 16) | low;
}
constexpr std::uint16_t max_word(std::uint16_t a, std::uint16_t b) { return std::max(a, b); }
constexpr std::uint16_t min_word(std::uint16_t a, std::uint16_t b) { return std::min(a, b); }
constexpr std::uint32_t max_long(std::uint32_t a, std::uint32_t b) { return std::max(a, b); }
constexpr std::uint32_t min_long(std::uint32_t a, std::uint32_t b) { return std::min(a, b); }

}  // namespace kv::prog
