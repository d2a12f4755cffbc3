// Entering and leaving debug state, the reset, and the breakpoint units.
#include "kvemu/cortex_a/a_profile_engine.h"
#include "kvemu/cortex_a/cortex_a_core.h"
#include "v7_debug.h"

namespace kvemu::cortex_a {
namespace {

std::uint32_t method_of_entry(HaltReason reason) {
  switch (reason) {
    case HaltReason::breakpoint:
      return v7::kMoeBreakpoint;
    case HaltReason::bkpt_instruction:
      return v7::kMoeBkpt;
    case HaltReason::vector_catch:
      return v7::kMoeVectorCatch;
    case HaltReason::halt_request:
    case HaltReason::none:
      break;
  }
  return v7::kMoeHaltRequest;
}

}  // namespace

void CortexACore::enter_halt(HaltReason reason, std::uint32_t pc) {
  const std::uint32_t engine_cpsr = engine_->reg(UC_ARM_REG_CPSR);
  thumb_ = (engine_cpsr & v7::kCpsrT) != 0;
  it_state_ = engine_cpsr & v7::kCpsrIt;
  state_ = RunState::halted;
  halt_reason_ = reason;
  restart_pc_ = pc & ~1u;
  moe_ = method_of_entry(reason);
  itr_latched_ = false;
  completion_wait_ = 0;
  ++counters_.halts;
}

void CortexACore::restart() {
  engine_->set_reg(UC_ARM_REG_CPSR, (engine_->reg(UC_ARM_REG_CPSR) & ~v7::kCpsrIt) | it_state_);
  engine_->set_reg(UC_ARM_REG_PC, restart_pc_ | (thumb_ ? 1u : 0u));
  state_ = RunState::running;
  restarted_ = true;
  itr_latched_ = false;
  ++counters_.restarts;
}

// The processor restarts at the reset vector; the debug logic keeps its state.
void CortexACore::core_reset() {
  engine_->set_reg(UC_ARM_REG_CPSR, v7::kResetCpsr);
  it_state_ = 0;
  for (unsigned n = 0; n < 15; ++n) set_reg(n, 0);
  engine_->set_reg(UC_ARM_REG_PC, 0);
  state_ = RunState::running;
  halt_reason_ = HaltReason::none;
  ++counters_.resets;
  if (halting_debug() && (vcr_ & v7::kVectorCatchReset)) enter_halt(HaltReason::vector_catch, 0);
}

// An enabled unit halts at an instruction whose address it matches
// (address-mismatch type: does not match); the byte-address select names the
// bytes of the word the instruction may start at.
bool CortexACore::breakpoint_event(std::uint32_t address) const {
  if (!halting_debug()) return false;
  for (std::size_t u = 0; u < bcr_.size(); ++u) {
    const std::uint32_t control = bcr_[u];
    if ((control & v7::kBcrEnable) == 0) continue;
    const std::uint32_t select = (control >> v7::kBasShift) & 0xFu;
    const bool match = (address & ~3u) == bvr_[u] && ((select >> (address & 3u)) & 1u) != 0;
    const std::uint32_t type = (control >> v7::kTypeShift) & 7u;
    if ((type == v7::kTypeAddressMatch && match) || (type == v7::kTypeAddressMismatch && !match)) return true;
  }
  return false;
}

}  // namespace kvemu::cortex_a
