// The identification registers at the top of a CoreSight component's 4 KiB
// block (PIDR4, PIDR0..3, CIDR0..3) for an ARM-designed part (JEP106 0x3B,
// continuation 4), as the core models of the A profile give them.
#pragma once

#include <cstdint>

namespace kvemu::cortex_a {

inline constexpr std::uint32_t kPidr4Offset = 0xFD0;
inline constexpr std::uint32_t kPidr0Offset = 0xFE0;
inline constexpr std::uint32_t kCidr0Offset = 0xFF0;
// CIDR of a ROM table (class 1) and of a CoreSight component (class 9).
inline constexpr std::uint32_t kCidrRomTable = 0xB105100D;
inline constexpr std::uint32_t kCidrCoreSight = 0xB105900D;

constexpr bool is_identification(std::uint32_t offset) {
  return offset == kPidr4Offset || offset >= kPidr0Offset;
}

// The byte register at `offset` (is_identification) of part `part` with component ID `cidr`.
constexpr std::uint32_t identification(std::uint32_t offset, std::uint32_t part, std::uint32_t cidr) {
  if (offset == kPidr4Offset) return 0x04;
  if (offset >= kCidr0Offset) return (cidr >> (8 * ((offset - kCidr0Offset) / 4))) & 0xFFu;
  switch (offset - kPidr0Offset) {
    case 0:
      return part & 0xFFu;
    case 4:
      return 0xB0u | ((part >> 8) & 0xFu);
    case 8:
      return 0x0B;
    default:
      return 0;
  }
}

}  // namespace kvemu::cortex_a
