// Memory-mapped 32-bit registers as a bus overlay sees them: a narrow read
// gets the lanes of its address within the word; narrow writes are dropped.
#pragma once

#include <cstdint>

namespace kvemu::arm {

inline std::uint32_t register_lanes(std::uint32_t word, std::uint32_t address, unsigned size) {
  if (size >= 4) return word;
  return (word >> (8 * (address & 3u))) & ((1u << (8 * size)) - 1);
}

}  // namespace kvemu::arm
