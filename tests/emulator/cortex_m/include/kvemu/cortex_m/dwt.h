// Data watchpoint and trace unit: comparators with address masks and the
// functions that halt on a data read (5), write (6) or either (7), and a
// cycle counter that counts the cycles of each instruction (one unless the
// core is clocked).
#pragma once

#include <array>
#include <cstdint>

namespace kvemu::cortex_m {

class Dwt {
 public:
  static constexpr unsigned kComparators = 4;

  // `offset` from the unit's base, word aligned, below 0xFD0. Reading a
  // FUNCTION register clears its MATCHED bit.
  std::uint32_t read(std::uint32_t offset);
  void write(std::uint32_t offset, std::uint32_t value);

  // A data access of `size` bytes at `address`; TRUE when a comparator set
  // to halt on this kind of access matched (its MATCHED bit is then set).
  bool access(std::uint32_t address, unsigned size, bool is_write);
  // Some comparator is set to halt on data accesses.
  bool watching() const;
  void count_instruction() {
    if ((control_ & 1u) == 0) return;
    cycle_fraction_ += cycles_per_instruction_;
    const auto whole = static_cast<std::uint32_t>(cycle_fraction_);
    cycle_count_ += whole;
    cycle_fraction_ -= whole;
  }
  void count_instructions(std::uint64_t n) {
    if ((control_ & 1u) == 0) return;
    for (std::uint64_t k = 0; k < n; ++k) count_instruction();
  }
  void set_cycles_per_instruction(double cycles) { cycles_per_instruction_ = cycles; }
  void reset();

 private:
  struct Comparator {
    std::uint32_t comp = 0;
    std::uint32_t mask = 0;
    std::uint32_t function = 0;
  };
  std::uint32_t control_ = 0;
  std::uint32_t cycle_count_ = 0;
  double cycles_per_instruction_ = 1.0;
  double cycle_fraction_ = 0;
  std::array<Comparator, kComparators> comparators_{};
};

}  // namespace kvemu::cortex_m
