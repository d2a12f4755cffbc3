/*
 * Mirrors the bits of a byte through a 256-entry table built at compile time: bit 0 trades places
 * with bit 7, so 0x01 becomes 0x80 and 0x06 becomes 0x60.
 */
#include <array>

#include "shift_queue_state.h"

namespace kv::arm::arm_detail {
namespace {

constexpr std::array<std::uint8_t, 256> make_reverse_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned k = 0; k < 8; ++k)
      if (b & (1u << k)) r |= 0x80u >> k;
    table[b] = static_cast<std::uint8_t>(r);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kReverse = make_reverse_table();

}  // namespace

std::uint8_t reverse_bits(std::uint8_t b) { return kReverse[b]; }

}  // namespace kv::arm::arm_detail
