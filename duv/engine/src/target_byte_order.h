// Values of single accesses to and from the bytes of a host buffer in the
// order they have in target memory (kv/engine/memory_cache.h: target_big_endian).
#pragma once

#include <cstdint>

#include "kv/engine/memory_cache.h"

namespace kv::engine {

inline std::uint64_t value_from_target_bytes(const std::uint8_t* bytes, std::uint32_t count) {
  std::uint64_t value = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t index = target_big_endian() ? i : count - 1 - i;
    value = value << 8 | bytes[index];
  }
  return value;
}

inline void store_target_bytes(std::uint8_t* bytes, std::uint32_t count, std::uint64_t value) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t index = target_big_endian() ? count - 1 - i : i;
    bytes[index] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

// A range of count bytes at address that stays inside the 32-bit address space.
inline bool range_fits(std::uint32_t address, std::uint32_t count) {
  return std::uint64_t{address} + count <= std::uint64_t{1} << 32;
}

}  // namespace kv::engine
