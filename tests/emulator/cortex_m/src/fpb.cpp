/*
 * Models a breakpoint unit as a small register file plus an address check. Offset 0 holds the
 * control word, offset 4 the remap value, and the comparators follow from offset 8, code
 * comparators first. A caller fills comparators, switches the unit on, then asks matches() whether
 * execution at an address should stop.
 */
#include "kvemu/cortex_m/fpb.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kCtrlEnable = 1u << 0;
constexpr std::uint32_t kCtrlKey = 1u << 1;
constexpr std::uint32_t kFirstComparator = 0x8;
}  // namespace

Fpb::Fpb(unsigned code_comparators, unsigned literal_comparators, unsigned revision)
    : code_comparators_(code_comparators),
      revision_(revision),
      comparators_(code_comparators + literal_comparators, 0) {}

std::uint32_t Fpb::read(std::uint32_t offset) const {
  if (offset == 0) {
    const std::uint32_t literals = static_cast<std::uint32_t>(comparators_.size()) - code_comparators_;
    // The code comparator count is split: its low four bits go to bits 4-7, the next three to bits
    // 12-14. Six code and two literal comparators at revision 0, enabled, read as 0x261.
    return (revision_ << 28) | ((code_comparators_ & 0x70u) << 8) | ((literals & 0xFu) << 8) |
           ((code_comparators_ & 0xFu) << 4) | (enabled_ ? kCtrlEnable : 0u);
  }
  if (offset == 4) return remap_;
  // Below offset 8 the subtraction wraps, so the range test must precede use of the index.
  const std::uint32_t index = (offset - kFirstComparator) / 4;
  if (offset < kFirstComparator || index >= comparators_.size()) return 0;
  return comparators_[index];
}

void Fpb::write(std::uint32_t offset, std::uint32_t value) {
  if (offset == 0) {
    // Without KEY the write is ignored, so a stray write cannot switch the unit.
    if (value & kCtrlKey) enabled_ = (value & kCtrlEnable) != 0;
    return;
  }
  if (offset == 4) {
    remap_ = value & 0x1FFFFFE0u;
    return;
  }
  const std::uint32_t index = (offset - kFirstComparator) / 4;
  if (offset >= kFirstComparator && index < comparators_.size()) comparators_[index] = value;
}

bool Fpb::matches(std::uint32_t address) const {
  if (!enabled_) return false;
  for (unsigned k = 0; k < code_comparators_; ++k) {
    const std::uint32_t comp = comparators_[k];
    if ((comp & 1u) == 0) continue;
    if (revision_ == 1) {
      // Bit 0 of the comparator is its enable flag, so it is masked out of the comparison.
      if ((comp & ~1u) == (address & ~1u)) return true;
      continue;
    }
    // Code region only; REPLACE 01 lower halfword, 10 upper, 11 both, 00 remap.
    if (address >= 0x20000000u || (comp & 0x1FFFFFFCu) != (address & 0x1FFFFFFCu)) continue;
    // For example, 0x80000041 matches address 0x42 but not 0x40.
    const std::uint32_t replace = comp >> 30;
    if (replace & ((address & 2u) ? 2u : 1u)) return true;
  }
  return false;
}

void Fpb::reset() {
  enabled_ = false;
  remap_ = 0;
  for (auto& comp : comparators_) comp = 0;
}

}  // namespace kvemu::cortex_m
