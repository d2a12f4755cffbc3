#pragma once

#include <cstdint>

namespace kv::disasm::thumb_testing {

// One Thumb instruction as its halfwords; hw2 only counts when wide.
struct ThumbEncoding {
  std::uint16_t hw1 = 0;
  std::uint16_t hw2 = 0;

  [[nodiscard]] bool wide() const { return (hw1 >> 11) >= 0b11101u; }
  [[nodiscard]] std::uint32_t length() const { return wide() ? 4u : 2u; }
  [[nodiscard]] std::uint32_t hw1_field(unsigned hi, unsigned lo) const {
    return (hw1 >> lo) & ((2u << (hi - lo)) - 1u);
  }
  [[nodiscard]] std::uint32_t hw2_field(unsigned hi, unsigned lo) const {
    return (hw2 >> lo) & ((2u << (hi - lo)) - 1u);
  }
  [[nodiscard]] bool hw1_bit(unsigned n) const { return (hw1 >> n) & 1u; }
  [[nodiscard]] bool hw2_bit(unsigned n) const { return (hw2 >> n) & 1u; }
  // An IT instruction, after which both oracles change how they print.
  [[nodiscard]] bool is_if_then() const { return (hw1 >> 8) == 0xBF && (hw1 & 0xFu) != 0; }
};

}  // namespace kv::disasm::thumb_testing
