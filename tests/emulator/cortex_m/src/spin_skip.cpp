#include "spin_skip.h"

#include <algorithm>

#include "unicorn_cpu.h"

namespace kvemu::cortex_m {
namespace {
constexpr std::array<int, 16> kRegisterIds = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                              UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                              UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                              UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_XPSR};
}  // namespace

std::uint64_t SpinSkip::passes_to_skip(std::uint32_t address, std::uint64_t executed, std::uint64_t budget) {
  Loop& loop = loop_at(address);
  if (loop.arrivals_to_ignore != 0) {
    --loop.arrivals_to_ignore;
    loop.noted = false;
    return 0;
  }
  if (!loop.noted || loop.side_effects != side_effects_) {
    note(loop, executed);
    return 0;
  }
  const Registers now = read_registers();
  const std::uint64_t pass = executed - loop.executed;
  if (now != loop.registers || pass == 0) {
    // Registers that move (a counter, a pointer) make no spin: look less often.
    loop.misses = std::min(loop.misses + 1, 6u);
    loop.arrivals_to_ignore = std::min((1u << loop.misses) - 1, kMostIgnored);
    loop.noted = false;
    return 0;
  }
  loop.misses = 0;
  return budget / pass * pass;
}

SpinSkip::Loop& SpinSkip::loop_at(std::uint32_t address) {
  for (Loop& loop : loops_)
    if (loop.address == address) return loop;
  Loop& replaced = loops_[next_replaced_];
  next_replaced_ = (next_replaced_ + 1) % kLoops;
  replaced = Loop{};
  replaced.address = address;
  return replaced;
}

void SpinSkip::note(Loop& loop, std::uint64_t executed) {
  loop.registers = read_registers();
  loop.executed = executed;
  loop.side_effects = side_effects_;
  loop.noted = true;
}

SpinSkip::Registers SpinSkip::read_registers() const {
  Registers values{};
  cpu_.read_registers(kRegisterIds, values);
  return values;
}

}  // namespace kvemu::cortex_m
