// DBGBCR/DBGBVR breakpoints by comparator (1..num_hw_breakpoints), and what
// the debugger placed, so that a step can set those on the PC aside.
#include <array>

#include "kv/unit_state.h"
#include "v8_internal.h"

namespace kv::arm {

using v8_detail::write_debug;

namespace {

constexpr std::uint32_t kMaxComparators = 16;

// A control of 0 marks a free comparator; address holds the word address, without its low two
// bits.
struct Placed {
  std::uint32_t address = 0;
  std::uint32_t control = 0;
};

struct Armv8BreakpointState {
  std::array<std::array<Placed, kMaxComparators + 1>, kMaxCores + 1> placed{};
};

Armv8BreakpointState& state() {
  static UnitState<Armv8BreakpointState> s;
  return *s;
}

// A core number above kMaxCores shares row 0, which keeps the index inside the table.
std::array<Placed, kMaxComparators + 1>& placed() {
  const std::uint32_t core = arm_current_core();
  return state().placed[core <= kMaxCores ? core : 0];
}

// The kMaxComparators test guards the arrays by itself: a negative breakpoint count becomes a huge
// unsigned number and would pass the last test.
bool comparator_exists(std::uint32_t comparator) {
  return comparator >= 1 && comparator <= kMaxComparators &&
         comparator <= static_cast<std::uint32_t>(current_core_settings().num_hw_breakpoints);
}

}  // namespace

namespace v8_detail {

// Compares whole words, so a PC of 0x1002 matches a breakpoint at 0x1000. A match on comparator 3
// sets bit 3, value 8.
std::uint32_t breakpoints_on(std::uint32_t pc) {
  std::uint32_t comparators = 0;
  for (std::uint32_t c = 1; comparator_exists(c); ++c)
    if (placed()[c].control != 0 && placed()[c].address == (pc & ~3u)) comparators |= 1u << c;
  return comparators;
}

// Turning off leaves the placed table untouched, which is what lets a later call with true restore
// the same controls.
void set_breakpoints(std::uint32_t comparators, bool placed_controls) {
  for (std::uint32_t c = 1; c <= kMaxComparators; ++c)
    if ((comparators >> c) & 1u) write_debug(v8::dbgbcr(c - 1), placed_controls ? placed()[c].control : 0);
}

}  // namespace v8_detail

void CA5x_set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) {
  if (!comparator_exists(comparator)) return;
  const std::uint32_t n = comparator - 1;
  // Disabled first, so the comparator cannot match on a half-changed address.
  write_debug(v8::dbgbcr(n), 0);
  write_debug(v8::dbgbvr(n), address & ~3u);
  write_debug(v8::dbgbvr(n) + 4, 0);
  std::uint32_t control = v8::bcr::kWord;
  // Outside A32 state bit 1 selects the halfword: 0x1002 becomes address 0x1000 with
  // kUpperHalfword.
  if (!CA5x_is_a32_state()) control = (address & 2u) != 0 ? v8::bcr::kUpperHalfword : v8::bcr::kLowerHalfword;
  write_debug(v8::dbgbcr(n), control);
  placed()[comparator] = {address & ~3u, control};
}

void CA5x_remove_hardware_breakpoint(std::uint32_t comparator) {
  if (!comparator_exists(comparator)) return;
  write_debug(v8::dbgbcr(comparator - 1), 0);
  placed()[comparator] = {};
}

}  // namespace kv::arm
