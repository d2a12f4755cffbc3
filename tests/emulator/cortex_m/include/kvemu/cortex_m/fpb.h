// Flash patch and breakpoint unit (the breakpoint unit of ARMv6-M): the
// registers and the instruction-address match. Remapping is not modelled.
#pragma once

#include <cstdint>
#include <vector>

namespace kvemu::cortex_m {

class Fpb {
 public:
  Fpb(unsigned code_comparators, unsigned literal_comparators, unsigned revision);

  // `offset` from the unit's base, word aligned, below 0xFD0.
  std::uint32_t read(std::uint32_t offset) const;
  void write(std::uint32_t offset, std::uint32_t value);

  // An instruction starting at `address` hits an enabled code comparator.
  bool matches(std::uint32_t address) const;
  bool enabled() const { return enabled_; }
  void reset();

 private:
  unsigned code_comparators_;
  unsigned revision_;
  bool enabled_ = false;
  std::uint32_t remap_ = 0;
  std::vector<std::uint32_t> comparators_;
};

}  // namespace kvemu::cortex_m
