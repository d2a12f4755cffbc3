// EDITR instructions in debug state: what the debug architecture defines
// for debug state alone is the model's (the DCC, DLR and DSPSR, DCPS<n>,
// DRPS, ERET and the system registers of levels, security and the MMU);
// every other instruction runs on the engine in a scratch slot.
#include <algorithm>

#include "debug_instruction.h"
#include "kvemu/armv8/armv8_core.h"
#include "kvemu/cortex_a/a_profile_engine.h"
#include "shared_ram.h"
#include "v8_debug.h"
#include "v8_execution.h"

namespace kvemu::armv8 {
namespace {

// The last word stays empty: the engine stops on the instruction after a slot.
constexpr std::uint32_t kScratchSlots = kBlock / 4 - 1;

// Slots not in use hold no-ops: the engine may run into the word after an
// instruction before its hook stops it, and an A64 zero is undefined.
constexpr std::uint32_t kA64Nop = 0xD503201F;
constexpr std::uint32_t kT32Nops = 0xBF00BF00;

// What a level change leaves UNKNOWN reads as this.
constexpr std::uint64_t kUnknown = 0x5A5A5A5A5A5A5A5Aull;

std::uint32_t aarch32_mode_of(unsigned el) {
  switch (el) {
    case 0:
      return v8::kModeUsr;
    case 2:
      return v8::kModeHyp;
    case 3:
      return v8::kModeMon;
    default:
      return v8::kModeSvc;
  }
}

}  // namespace

void Armv8Core::issue(std::uint32_t opcode) {
  if (state_ != RunState::halted || (sticky_ & v8::kErr) != 0) return;
  ++counters_.issued;
  if (keep_issued_) issued_.push_back(opcode);
  if (instruction_delay_ != 0) {
    pending_opcode_ = opcode;
    completion_wait_ = instruction_delay_;
    return;
  }
  execute(opcode);
}

void Armv8Core::execute(std::uint32_t opcode) {
  if (!execute_debug_state_instruction(opcode)) execute_on_engine(opcode);
}

bool Armv8Core::execute_debug_state_instruction(std::uint32_t opcode) {
  const DebugInstruction d = aarch64() ? decode_a64(opcode) : decode_t32(opcode);
  std::uint64_t value = 0;
  switch (d.op) {
    case DebugOp::none:
      return false;
    case DebugOp::system_read:
      if (read_system(d, value))
        set_reg(d.reg, value);
      else
        sticky_ |= v8::kErr;
      return true;
    case DebugOp::system_write:
      // Register 31 of MSR is XZR.
      if (!write_system(d, aarch64() && d.reg == 31 ? 0 : reg(d.reg))) sticky_ |= v8::kErr;
      return true;
    case DebugOp::dcps: {
      const unsigned target = std::max(d.level, el());
      change_level(target, aarch32_mode_of(target));
      make_unknown_after_level_change(target);
      return true;
    }
    case DebugOp::drps:
    case DebugOp::eret:
      return_from_level();
      return true;
    case DebugOp::spsr_write:
      if (el() == 0)
        sticky_ |= v8::kErr;
      else
        spsr_[el()] = reg(d.reg) & 0xFFFFFFFFu;
      return true;
  }
  return false;
}

bool Armv8Core::read_system(const DebugInstruction& d, std::uint64_t& value) {
  switch (d.sysreg) {
    case SysReg::dbgdtr:
      value = std::uint64_t{dtr_tx_} << 32 | dtr_rx_;
      rx_full_ = false;
      return true;
    case SysReg::dtr32:
      value = dtr_rx_;
      rx_full_ = false;
      return true;
    case SysReg::dlr:
      value = aarch64() ? dlr_ : dlr_ & 0xFFFFFFFFu;
      return true;
    case SysReg::dspsr:
      value = dspsr_;
      return true;
    case SysReg::current_el:
      value = el() << v8::kPsrElShift;
      return true;
    default:
      break;
  }
  const std::uint64_t* slot = system_slot(d);
  if (slot == nullptr) return false;
  value = *slot;
  return true;
}

bool Armv8Core::write_system(const DebugInstruction& d, std::uint64_t value) {
  switch (d.sysreg) {
    case SysReg::dbgdtr:
      dtr_tx_ = static_cast<std::uint32_t>(value);
      dtr_rx_ = static_cast<std::uint32_t>(value >> 32);
      tx_full_ = true;
      return true;
    case SysReg::dtr32:
      dtr_tx_ = static_cast<std::uint32_t>(value);
      tx_full_ = true;
      return true;
    case SysReg::dlr:
      dlr_ = value;
      return true;
    case SysReg::dspsr:
      dspsr_ = static_cast<std::uint32_t>(value);
      return true;
    case SysReg::current_el:
      return false;
    default:
      break;
  }
  std::uint64_t* slot = system_slot(d);
  if (slot == nullptr) return false;
  *slot = aarch64() ? value : value & 0xFFFFFFFFu;
  return true;
}

// The register a level-owned system register names, nullptr when the
// current level may not reach it. AArch32 banks SCTLR by security state;
// Monitor mode (EL3) reaches the bank that SCR.NS names.
std::uint64_t* Armv8Core::system_slot(const DebugInstruction& d) {
  const unsigned level = el();
  if (!aarch64() && d.sysreg == SysReg::sctlr) {
    if (level == 0) return nullptr;
    const bool non_secure_bank = level == 3 ? (scr_ & v8::kScrNs) != 0 : non_secure();
    return &sctlr_[non_secure_bank ? 1 : 3];
  }
  if (d.level > level || level == 0) return nullptr;
  switch (d.sysreg) {
    case SysReg::sctlr:
      return &sctlr_[d.level];
    case SysReg::scr:
      return &scr_;
    case SysReg::spsr:
      return &spsr_[d.level];
    case SysReg::elr:
      return &elr_[d.level];
    default:
      return nullptr;
  }
}

void Armv8Core::change_level(unsigned el, std::uint32_t aarch32_mode) {
  if (aarch64())
    el_ = el;
  else
    mode_ = aarch32_mode;
}

// DCPS<n> leaves DLR, DSPSR and the target level's ELR and SPSR UNKNOWN.
void Armv8Core::make_unknown_after_level_change(unsigned el) {
  dlr_ = kUnknown;
  dspsr_ = static_cast<std::uint32_t>(kUnknown);
  spsr_[el] = kUnknown & 0xFFFFFFFFu;
  elr_[el] = kUnknown;
}

// DRPS (A64) and ERET (T32) in debug state restore the processor state from
// the current level's SPSR, without a branch; a SPSR that names no state
// the core can be in is an error and nothing changes.
void Armv8Core::return_from_level() {
  const unsigned level = el();
  const auto psr = static_cast<std::uint32_t>(spsr_[level]);
  if (level == 0 || !restart_state_valid(psr) || psr_level(psr) > level) {
    sticky_ |= v8::kErr;
    return;
  }
  apply_psr(psr);
  dlr_ = kUnknown;
  dspsr_ = static_cast<std::uint32_t>(kUnknown);
}

bool Armv8Core::unknown(std::uint64_t value) const {
  return value == kUnknown || value == (kUnknown & 0xFFFFFFFFu);
}

void Armv8Core::execute_on_engine(std::uint32_t opcode) {
  const std::uint32_t slot = scratch_slot(opcode);
  if (execution_->execute_one(aarch64() ? slot : slot | 1u) == V8Execution::Outcome::faulted)
    sticky_ |= v8::kErr;
}

// One slot per distinct instruction, so the engine translates each once.
std::uint32_t Armv8Core::scratch_slot(std::uint32_t opcode) {
  if (const auto found = slots_.find(opcode); found != slots_.end()) return kScratchPage + 4 * found->second;
  if (slots_.size() == kScratchSlots) {
    slots_.clear();
    fill_scratch_page();
    engine_->forget_code(kScratchPage, kScratchPage + kBlock);
  }
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  put_scratch_word(slot, opcode);
  slots_.emplace(opcode, slot);
  // The engine may have translated the no-op that was there, running past an earlier slot.
  engine_->forget_code(kScratchPage + 4 * slot, kScratchPage + 4 * slot + 4);
  return kScratchPage + 4 * slot;
}

void Armv8Core::put_scratch_word(std::uint32_t slot, std::uint32_t word) {
  for (unsigned k = 0; k < 4; ++k) scratch_[4 * slot + k] = static_cast<std::uint8_t>(word >> (8 * k));
}

void Armv8Core::fill_scratch_page() {
  for (std::uint32_t slot = 0; slot < kBlock / 4; ++slot)
    put_scratch_word(slot, aarch64() ? kA64Nop : kT32Nops);
}

}  // namespace kvemu::armv8
