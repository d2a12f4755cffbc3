// DBGDSCR, the DCC and DBGITR: how instructions reach a halted core and run
// there, in the normal (non-blocking) and the fast DCC modes.
#include "core_execution.h"
#include "debug_instruction.h"
#include "kvemu/cortex_a/a_profile_engine.h"
#include "kvemu/cortex_a/cortex_a_core.h"
#include "v7_debug.h"

namespace kvemu::cortex_a {
namespace {

constexpr std::uint32_t kScratchPage = 0xFFFFF000;
// The last word stays empty: the engine stops on the instruction after a slot.
constexpr std::uint32_t kScratchSlots = 0x1000 / 4 - 1;

int register_id(unsigned n) {
  if (n == 13) return UC_ARM_REG_SP;
  if (n == 14) return UC_ARM_REG_LR;
  return UC_ARM_REG_R0 + static_cast<int>(n);
}

}  // namespace

bool CortexACore::fast_mode() const {
  return ((dscr_control_ & v7::kExtDccMask) >> v7::kExtDccShift) == v7::kExtDccFast;
}
bool CortexACore::halting_debug() const { return (dscr_control_ & v7::kHdbgEn) != 0; }
bool CortexACore::sticky_exception() const { return (sticky_ & v7::kStickyExceptions) != 0; }

std::uint32_t CortexACore::dscr_value() {
  const bool halted = state_ == RunState::halted;
  if (halted && completion_wait_ != 0 && completion_wait_ != kNeverCompletes && --completion_wait_ == 0)
    execute(pending_opcode_);
  std::uint32_t value = dscr_control_ | sticky_ | moe_ << v7::kMoeShift;
  if (halted) value |= v7::kHalted;
  if (restarted_) value |= v7::kRestarted;
  if (halted && completion_wait_ == 0) value |= v7::kInstrComplete;
  if (tx_full_) value |= v7::kTxFull | v7::kTxFullLatched;
  if (rx_full_) value |= v7::kRxFull | v7::kRxFullLatched;
  return value;
}

void CortexACore::write_dscr(std::uint32_t value) { dscr_control_ = value & v7::kDscrWritable; }

void CortexACore::write_drcr(std::uint32_t value) {
  if (value & v7::kClearSticky) sticky_ = 0;
  if ((value & v7::kHaltRequest) && (state_ == RunState::running || state_ == RunState::stalled))
    enter_halt(HaltReason::halt_request, engine_->reg(UC_ARM_REG_PC));
  if ((value & v7::kRestartRequest) && state_ == RunState::halted) restart();
}

// Fast mode: every read issues the latched instruction again.
std::uint32_t CortexACore::read_dtrtx() {
  const std::uint32_t value = dtr_tx_;
  tx_full_ = false;
  if (!fast_mode()) {
    ++counters_.dtrtx_reads;
    return value;
  }
  ++counters_.dtrtx_fast_reads;
  if (itr_latched_) issue(latched_itr_);
  return value;
}

// Non-blocking mode drops a write while the last one waits; fast mode
// overwrites and issues the latched instruction.
void CortexACore::write_dtrrx(std::uint32_t value) {
  if (!fast_mode()) {
    if (rx_full_) return;
    dtr_rx_ = value;
    rx_full_ = true;
    return;
  }
  ++counters_.dtrrx_fast_writes;
  dtr_rx_ = value;
  rx_full_ = true;
  if (itr_latched_) issue(latched_itr_);
}

// DBGITR keeps the instruction: fast mode issues it on each DTR access, the
// normal mode also right away.
void CortexACore::write_itr(std::uint32_t value) {
  latched_itr_ = value;
  itr_latched_ = true;
  if (!fast_mode() && completion_wait_ == 0) issue(value);
}

void CortexACore::issue(std::uint32_t opcode) {
  if (state_ != RunState::halted || (dscr_control_ & v7::kItrEn) == 0 || sticky_exception()) return;
  ++counters_.issued;
  if (keep_issued_) issued_.push_back(opcode);
  const bool stuck = config_.instruction_delay == kNeverCompletes;
  if (stuck || (!fast_mode() && config_.instruction_delay != 0)) {
    pending_opcode_ = opcode;
    completion_wait_ = config_.instruction_delay;
    return;
  }
  execute(opcode);
}

void CortexACore::execute(std::uint32_t opcode) {
  if (!execute_debug_state_instruction(opcode)) execute_on_engine(opcode);
}

bool CortexACore::execute_debug_state_instruction(std::uint32_t opcode) {
  const DebugInstruction d = decode_debug_instruction(opcode);
  if (d.op == DebugOp::none) return false;
  const std::uint32_t base = reg(d.reg);
  const std::uint32_t address = d.pre_index ? base + static_cast<std::uint32_t>(d.offset) : base;
  switch (d.op) {
    case DebugOp::none:
    case DebugOp::to_dtrtx:
      dtr_tx_ = base;
      tx_full_ = true;
      return true;
    case DebugOp::from_dtrrx:
      set_reg(d.reg, dtr_rx_);
      rx_full_ = false;
      return true;
    case DebugOp::load_dtrtx:
      if (!load_word(address, dtr_tx_)) {
        sticky_ |= v7::kSdAbort;
        return true;
      }
      tx_full_ = true;
      ++counters_.dcc_loads;
      break;
    case DebugOp::store_dtrrx:
      if (!store_word(address, dtr_rx_)) {
        sticky_ |= v7::kSdAbort;
        return true;
      }
      rx_full_ = false;
      ++counters_.dcc_stores;
      break;
    case DebugOp::read_pc:
      set_reg(d.reg, restart_pc_ + (thumb_ ? 4u : 8u));
      return true;
    case DebugOp::write_pc:
      last_pc_write_ = base;
      restart_pc_ = base & (thumb_ ? ~1u : ~3u);
      return true;
    case DebugOp::read_cpsr:
      set_reg(d.reg, cpsr());
      return true;
    case DebugOp::write_cpsr:
      // The engine runs in ARM state and keeps T as it is; the rest is its job.
      if (d.fields & 1u) thumb_ = (base & v7::kCpsrT) != 0;
      execute_on_engine(opcode);
      return true;
  }
  if (d.writeback) set_reg(d.reg, base + static_cast<std::uint32_t>(d.offset));
  return true;
}

void CortexACore::execute_on_engine(std::uint32_t opcode) {
  switch (execution_->execute_one(scratch_slot(opcode))) {
    case CoreExecution::Outcome::done:
      break;
    case CoreExecution::Outcome::aborted:
      sticky_ |= v7::kSdAbort;
      break;
    case CoreExecution::Outcome::undefined:
      sticky_ |= v7::kUndefined;
      break;
  }
}

// One slot per distinct instruction, so the engine translates each once.
std::uint32_t CortexACore::scratch_slot(std::uint32_t opcode) {
  if (const auto found = slots_.find(opcode); found != slots_.end()) return kScratchPage + 4 * found->second;
  if (slots_.size() == kScratchSlots) {
    slots_.clear();
    std::fill(scratch_.begin(), scratch_.end(), 0);
    engine_->forget_code(kScratchPage, kScratchPage + static_cast<std::uint32_t>(scratch_.size()));
  }
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  for (unsigned k = 0; k < 4; ++k) scratch_[4 * slot + k] = static_cast<std::uint8_t>(opcode >> (8 * k));
  slots_.emplace(opcode, slot);
  // The engine may have translated the empty word that was there, running past an earlier slot.
  engine_->forget_code(kScratchPage + 4 * slot, kScratchPage + 4 * slot + 4);
  return kScratchPage + 4 * slot;
}

std::uint32_t CortexACore::reg(unsigned n) const { return n < 15 ? engine_->reg(register_id(n)) : 0; }

void CortexACore::set_reg(unsigned n, std::uint32_t value) {
  if (n < 15) engine_->set_reg(register_id(n), value);
}

std::uint32_t CortexACore::cpsr() const {
  const std::uint32_t engine_cpsr = engine_->reg(UC_ARM_REG_CPSR);
  if (state_ != RunState::halted) return engine_cpsr;
  return (engine_cpsr & ~(v7::kCpsrT | v7::kCpsrIt)) | (thumb_ ? v7::kCpsrT : 0u) | it_state_;
}

}  // namespace kvemu::cortex_a
