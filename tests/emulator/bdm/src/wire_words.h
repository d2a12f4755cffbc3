// 16-bit values on the background-debug wire travel high byte first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kvemu::bdm::wire {

inline std::uint16_t word_at(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

inline void put_word(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace kvemu::bdm::wire
