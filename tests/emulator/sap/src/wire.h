// Byte helpers of the emulator's side of the wire, kept apart from the
// client's so that a mistake on one side shows on the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kvemu::sap {

inline std::uint32_t be32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | (offset + i < bytes.size() ? bytes[offset + i] : 0);
  return value;
}

inline std::uint16_t be16_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(be32_at(bytes, offset) >> 16);
}

inline void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void put_be16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Bit by bit, polynomial x^8 + x^2 + x + 1, start 0.
std::uint8_t frame_crc8(std::span<const std::uint8_t> bytes);
// The reflected IEEE polynomial, start and final value all ones.
std::uint32_t region_crc32(std::span<const std::uint8_t> bytes);

}  // namespace kvemu::sap
