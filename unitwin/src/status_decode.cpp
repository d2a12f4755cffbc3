// Two status nibbles back into the byte the cable sent: the cable puts the
// byte's bits on the status lines in its own order, two of them inverted.
#include "kv/unitwin/revb_cable.h"

namespace kv::unitwin {
namespace {

constexpr std::uint8_t bit(unsigned value, unsigned n) { return static_cast<std::uint8_t>(value >> n & 1u); }

constexpr std::array<std::uint8_t, 256> build_status_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(bit(i, 5) | bit(i, 1) << 1 | bit(i, 0) << 2 | bit(i, 4) << 3 |
                                         bit(i, 2) << 4 | bit(i, 6) << 5 | (bit(i, 3) ^ 1) << 6 |
                                         (bit(i, 7) ^ 1) << 7);
  return table;
}

constexpr std::array<std::uint8_t, 256> kStatusDecodeTable = build_status_decode_table();
static_assert(kStatusDecodeTable[0x00] == 0xC0 && kStatusDecodeTable[0xFF] == 0x3F);

}  // namespace

const std::array<std::uint8_t, 256>& status_decode_table() { return kStatusDecodeTable; }

}  // namespace kv::unitwin
