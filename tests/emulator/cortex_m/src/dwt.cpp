/*
 * Models the registers of the watchpoint unit and decides whether a data access should halt the
 * core. Register writes set up the comparators, access() tests each load or store against them and
 * leaves a matched flag behind, and a read of the function register reports that flag and clears
 * it. watching() tells the caller whether any comparator could match at all, so that accesses need
 * not be reported otherwise.
 */
#include "kvemu/cortex_m/dwt.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kMatched = 1u << 24;
constexpr std::uint32_t kFirstComparator = 0x20;

bool halts_on(std::uint32_t function, bool is_write) {
  switch (function & 0xFu) {
    case 5:
      return !is_write;
    case 6:
      return is_write;
    case 7:
      return true;
    default:
      return false;
  }
}
}  // namespace

std::uint32_t Dwt::read(std::uint32_t offset) {
  if (offset == 0) return (kComparators << 28) | control_;
  if (offset == 4) return cycle_count_;
  if (offset < kFirstComparator) return 0;
  const std::uint32_t index = (offset - kFirstComparator) / 16;
  if (index >= kComparators) return 0;
  Comparator& c = comparators_[index];
  switch (offset & 0xFu) {
    case 0x0:
      return c.comp;
    case 0x4:
      return c.mask;
    case 0x8: {
      const std::uint32_t value = c.function;
      // Reading clears the flag, so a second read no longer shows the match.
      c.function &= ~kMatched;
      return value;
    }
    default:
      return 0;
  }
}

void Dwt::write(std::uint32_t offset, std::uint32_t value) {
  if (offset == 0) {
    control_ = value & 0x0FFFFFFFu;
    return;
  }
  if (offset == 4) {
    cycle_count_ = value;
    return;
  }
  if (offset < kFirstComparator) return;
  const std::uint32_t index = (offset - kFirstComparator) / 16;
  if (index >= kComparators) return;
  Comparator& c = comparators_[index];
  switch (offset & 0xFu) {
    case 0x0:
      c.comp = value;
      break;
    case 0x4:
      c.mask = value & 0x1Fu;
      break;
    case 0x8:
      // A write replaces only the low four bits; the matched flag survives it and cannot be set by
      // it.
      c.function = (c.function & kMatched) | (value & 0xFu);
      break;
    default:
      break;
  }
}

bool Dwt::access(std::uint32_t address, unsigned size, bool is_write) {
  bool halt = false;
  for (Comparator& c : comparators_) {
    if (!halts_on(c.function, is_write)) continue;
    // A mask of 4 ignores the low four address bits, a 16-byte range. Shifting by 32 or more would
    // be undefined, hence the separate case.
    const std::uint32_t ignored = c.mask >= 32 ? 0xFFFFFFFFu : (1u << c.mask) - 1u;
    bool hit = false;
    // Tests each byte touched, so a word access at 0x20000000 hits a comparator set to 0x20000002
    // with mask 0.
    for (unsigned k = 0; k < size && !hit; ++k) hit = ((address + k) & ~ignored) == (c.comp & ~ignored);
    if (!hit) continue;
    c.function |= kMatched;
    // The loop goes on after a hit so that every matching comparator gets its flag.
    halt = true;
  }
  return halt;
}

bool Dwt::watching() const {
  for (const Comparator& c : comparators_) {
    if (halts_on(c.function, false) || halts_on(c.function, true)) return true;
  }
  return false;
}

void Dwt::reset() {
  control_ = 0;
  cycle_count_ = 0;
  cycle_fraction_ = 0;
  comparators_ = {};
}

}  // namespace kvemu::cortex_m
