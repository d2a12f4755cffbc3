// Halting, stepping and the two resets (core and system).
#include "execution_hooks.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "unicorn_cpu.h"

namespace kvemu::cortex_m {

namespace {
constexpr std::uint32_t kDebugEnable = 1u << 0, kHalt = 1u << 1;
constexpr std::uint32_t kVectorCatchReset = 1u << 0;

std::uint32_t dfsr_bit(HaltReason reason) {
  switch (reason) {
    case HaltReason::halt_request:
    case HaltReason::step:
      return 1u << 0;  // HALTED
    case HaltReason::breakpoint:
      return 1u << 1;
    case HaltReason::watchpoint:
      return 1u << 2;
    case HaltReason::vector_catch:
      return 1u << 3;
    case HaltReason::none:
      break;
  }
  return 0;
}
}  // namespace

// Sets the enable and halt control bits too, so a halt from a breakpoint reads back like a
// requested one. DFSR bits accumulate until a write clears them.
void CortexMCore::enter_halt(HaltReason reason) {
  state_ = RunState::halted;
  dhcsr_control_ |= kDebugEnable | kHalt;
  halt_reason_ = reason;
  dfsr_ |= dfsr_bit(reason);
  ++counters_.halts;
}

void CortexMCore::step_one() {
  ++counters_.steps;
  state_ = RunState::running;
  // If the run halts for its own reason, such as a breakpoint, the state is no longer running and
  // that reason is kept instead of step.
  if (!step_at_it_block()) hooks_->run(1);
  // A WFI that was stepped completes: the halt wakes the core.
  if (state_ == RunState::running || state_ == RunState::sleeping) enter_halt(HaltReason::step);
}

void CortexMCore::core_reset() {
  transfer_ = {};
  reset_seen_ = true;
  ++counters_.resets;
  clear_core_registers();
  std::uint32_t stack = 0, entry = 0;
  const std::uint8_t* vectors = memory_at(vtor_, 8);
  if (vectors != nullptr) {
    for (unsigned k = 0; k < 4; ++k) {
      stack |= static_cast<std::uint32_t>(vectors[k]) << (8 * k);
      entry |= static_cast<std::uint32_t>(vectors[4 + k]) << (8 * k);
    }
  }
  cpu_->set_reg(UC_ARM_REG_MSP, stack & ~3u);
  // Bit 0 of the entry is the Thumb flag: an entry of 0x41 gives PC 0x40 and XPSR 0x01000000.
  cpu_->set_reg(UC_ARM_REG_XPSR, (entry & 1u) << 24);
  cpu_->set_pc(entry & ~1u);
  halt_reason_ = HaltReason::none;
  state_ = RunState::running;
  if (vectors == nullptr || (entry & 1u) == 0) state_ = RunState::locked_up;
  // Comes after the lockup decision, so a debugger can still halt a core whose vector table is
  // missing or bad. Vector catch wins over a pending halt request as the recorded reason.
  if (dhcsr_control_ & kDebugEnable) {
    if (demcr_ & kVectorCatchReset) {
      enter_halt(HaltReason::vector_catch);
    } else if (dhcsr_control_ & kHalt) {
      enter_halt(HaltReason::halt_request);
    }
  }
}

void CortexMCore::reset_system_control() {
  // core_reset() fetches the vectors through vtor_, so this must run first. A core-only reset
  // skips it and keeps a relocated table.
  vtor_ = config_.flash.base;
  scr_ = 0;
  aircr_prigroup_ = 0;
  std::fill(scs_words_.begin(), scs_words_.end(), 0u);
}

// Debug logic (DHCSR, DEMCR, FPB, DWT) keeps its state: only a power-on resets it.
void CortexMCore::system_reset() {
  reset_system_control();
  if (flash_controller_) flash_controller_->reset();
  // While reset is held, no vectors are fetched and no registers are loaded.
  if (reset_holds_ > 0) {
    state_ = RunState::in_reset;
    reset_seen_ = true;
    return;
  }
  core_reset();
}

}  // namespace kvemu::cortex_m
