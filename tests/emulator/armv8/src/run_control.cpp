// Entering and leaving debug state, the trigger inputs, the reset and the
// breakpoint units.
#include "kvemu/armv8/armv8_core.h"
#include "kvemu/cortex_a/a_profile_engine.h"
#include "v8_debug.h"
#include "v8_execution.h"

namespace kvemu::armv8 {
namespace {

constexpr std::uint32_t kAarch32ResetCpsr = 0x1D3;   // SVC, A32, IRQ and FIQ masked
constexpr std::uint32_t kAarch32Flags = 0xF8000000;  // NZCVQ

bool aarch32_mode(std::uint32_t mode) {
  switch (mode) {
    case v8::kModeUsr:
    case 0x11:  // FIQ
    case 0x12:  // IRQ
    case v8::kModeSvc:
    case v8::kModeMon:
    case 0x17:  // Abort
    case v8::kModeHyp:
    case 0x1B:  // Undefined
    case 0x1F:  // System
      return true;
    default:
      return false;
  }
}

}  // namespace

unsigned Armv8Core::psr_level(std::uint32_t psr) const {
  if (aarch64()) return (psr >> v8::kPsrElShift) & 3u;
  switch (psr & v8::kPsrModeMask) {
    case v8::kModeUsr:
      return 0;
    case v8::kModeHyp:
      return 2;
    case v8::kModeMon:
      return 3;
    default:
      return (scr_ & v8::kScrNs) != 0 ? 1 : 3;
  }
}

bool Armv8Core::restart_state_valid(std::uint32_t psr) const {
  if (unknown(psr)) return false;
  if (aarch64()) return (psr & v8::kPsrNrw) == 0 && (psr & 2u) == 0;
  return (psr & v8::kPsrNrw) != 0 && aarch32_mode(psr & v8::kPsrModeMask);
}

void Armv8Core::apply_psr(std::uint32_t psr) {
  if (aarch64()) {
    el_ = psr_level(psr);
    sp_el_ = (psr & v8::kPsrSpSel) != 0;
    daif_ = psr & v8::kPsrDaif;
    engine_->set_reg(UC_ARM64_REG_NZCV, psr & v8::kPsrNzcv);
    return;
  }
  mode_ = psr & v8::kPsrModeMask;
  thumb_ = (psr & v8::kPsrT) != 0;
  const std::uint32_t cpsr = engine_->reg(UC_ARM_REG_CPSR);
  const std::uint32_t taken = kAarch32Flags | v8::kPsrIt;
  engine_->set_reg(UC_ARM_REG_CPSR, (cpsr & ~taken) | (psr & taken));
}

void Armv8Core::set_debug_request(bool asserted) {
  debug_request_ = asserted;
  const bool executing = state_ == RunState::running || state_ == RunState::stalled;
  if (asserted && executing && (edscr_control_ & v8::kHde) != 0)
    enter_halt(HaltReason::external_request, engine_pc());
}

void Armv8Core::restart_request() {
  if (state_ == RunState::halted) restart();
}

void Armv8Core::hold_in_reset(bool asserted) {
  in_reset_ = asserted;
  if (asserted) {
    state_ = RunState::in_reset;
    return;
  }
  sticky_reset_ = true;
  core_reset();
}

std::uint64_t Armv8Core::run(std::uint64_t budget) { return execution_->run(budget); }

void Armv8Core::enter_halt(HaltReason reason, std::uint64_t restart_address) {
  dlr_ = restart_address;
  dspsr_ = pstate();
  state_ = RunState::halted;
  halt_reason_ = reason;
  completion_wait_ = 0;
  step_active_ = false;
  if (reason == HaltReason::halting_step) edesr_ |= v8::kEdesrSs;
  ++counters_.halts;
}

// Leaves debug state at DLR in the state DSPSR names; a DLR or DSPSR left
// UNKNOWN, or a DSPSR naming no state of this core, stalls it.
void Armv8Core::restart() {
  ++counters_.restarts;
  if (unknown(dlr_) || !restart_state_valid(dspsr_)) {
    state_ = RunState::stalled;
    return;
  }
  apply_psr(dspsr_);
  if (aarch64())
    engine_->set_reg64(UC_ARM64_REG_PC, dlr_);
  else
    engine_->set_reg(UC_ARM_REG_PC, static_cast<std::uint32_t>(dlr_) & ~1u);
  state_ = RunState::running;
  halt_reason_ = HaltReason::none;
  step_active_ = (edecr_ & v8::kEdecrSs) != 0;
  stepped_ = false;
  if (debug_request_) set_debug_request(true);
}

// The processor restarts at its reset address at its start level; the
// external debug logic keeps its state.
void Armv8Core::core_reset() {
  for (unsigned n = 0; n < 31; ++n) set_reg(n, 0);
  if (aarch64()) {
    engine_->set_reg64(UC_ARM64_REG_SP, 0);
    engine_->set_reg(UC_ARM64_REG_NZCV, 0);
    engine_->set_reg64(UC_ARM64_REG_PC, config_.reset_address);
    el_ = config_.start_el;
    sp_el_ = true;
    daif_ = v8::kPsrDaif;
  } else {
    engine_->set_reg(UC_ARM_REG_CPSR, kAarch32ResetCpsr);
    engine_->set_reg(UC_ARM_REG_PC, config_.reset_address);
    switch (config_.start_el) {
      case 0:
        mode_ = v8::kModeUsr;
        break;
      case 2:
        mode_ = v8::kModeHyp;
        break;
      default:
        mode_ = v8::kModeSvc;
        break;
    }
    thumb_ = false;
  }
  dlr_ = 0;
  dspsr_ = 0;
  state_ = RunState::running;
  halt_reason_ = HaltReason::none;
  step_active_ = false;
  ++counters_.resets;
  if ((edscr_control_ & v8::kHde) == 0) return;
  if ((edecr_ & v8::kEdecrRce) != 0)
    enter_halt(HaltReason::reset_catch, config_.reset_address);
  else if (debug_request_)
    enter_halt(HaltReason::external_request, config_.reset_address);
}

// An enabled address-match unit halts at an instruction in the word it
// holds whose first byte its byte-address select names.
bool Armv8Core::breakpoint_event(std::uint64_t address) const {
  if ((edscr_control_ & v8::kHde) == 0) return false;
  for (std::size_t u = 0; u < bcr_.size(); ++u) {
    const std::uint32_t control = bcr_[u];
    if ((control & v8::kBcrEnable) == 0 || ((control >> v8::kBtShift) & 0xFu) != 0) continue;
    const std::uint32_t select = (control >> v8::kBasShift) & 0xFu;
    if ((address & ~3ull) == (bvr_[u] & ~3ull) && ((select >> (address & 3u)) & 1u) != 0) return true;
  }
  return false;
}

}  // namespace kvemu::armv8
