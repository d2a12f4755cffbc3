/*
 * Holds the state of one core and decides where each piece of it lives: general registers and
 * flags in the CPU engine, level, mode, security and system registers in the model. While the core
 * is halted, DLR and DSPSR stand in for the PC and the processor state, because the engine then
 * runs the instructions issued by the debugger. The constructor joins the shared RAM, the scratch
 * page, the engine and the execution, and ends with a reset.
 */
#include "kvemu/armv8/armv8_core.h"

#include <stdexcept>

#include "kvemu/cortex_a/a_profile_engine.h"
#include "shared_ram.h"
#include "v8_debug.h"
#include "v8_execution.h"

namespace kvemu::armv8 {
namespace {

constexpr std::uint64_t kSctlrReset = 0x00C50838;

void check(const CoreConfig& config) {
  if (config.breakpoint_units < 2 || config.breakpoint_units > 16)
    throw std::invalid_argument("2 to 16 breakpoint units");
  if (config.start_el > 3 || (config.start_el == 3 && config.start_non_secure))
    throw std::invalid_argument("EL0 to EL3, and EL3 is secure");
  // OR-ing the bases keeps the low bits of both, so one remainder tests the two: 0x80010000 and
  // 0x80020800 leave 0x800.
  if ((config.debug_base | config.cti_base) % kBlock != 0 || config.debug_base == config.cti_base)
    throw std::invalid_argument("the debug block and the CTI need 4 KiB blocks of their own");
}

cortex_a::EngineIsa isa_of(const CoreConfig& config) {
  return config.state == ExecutionState::aarch64 ? cortex_a::EngineIsa::armv8_aarch64
                                                 : cortex_a::EngineIsa::armv8_aarch32;
}

int a32_register_id(unsigned n) {
  // The engine numbers R0 to R12 in a row but has SP and LR elsewhere, so R0 + 13 would name
  // another register.
  if (n == 13) return UC_ARM_REG_SP;
  if (n == 14) return UC_ARM_REG_LR;
  return UC_ARM_REG_R0 + static_cast<int>(n);
}

int a64_register_id(unsigned n) {
  if (n == 29) return UC_ARM64_REG_X29;
  if (n == 30) return UC_ARM64_REG_X30;
  return UC_ARM64_REG_X0 + static_cast<int>(n);
}

}  // namespace

Armv8Core::Armv8Core(const CoreConfig& config, const ClusterConfig& cluster, SharedRam& ram)
    : config_(config),
      instruction_delay_(cluster.instruction_delay),
      instructions_per_access_(cluster.instructions_per_access),
      ram_(ram),
      ram_watcher_(ram.add_watcher()),
      scratch_(kBlock, 0),
      os_locked_(cluster.os_locked),
      software_locked_(cluster.software_locked),
      bvr_(config.breakpoint_units, 0),
      bcr_(config.breakpoint_units, 0) {
  check(config_);
  fill_scratch_page();
  engine_ = std::make_unique<cortex_a::AProfileEngine>(isa_of(config_));
  for (std::size_t k = 0; k < ram_.regions().size(); ++k) engine_->map(ram_.regions()[k], ram_.buffer(k));
  engine_->map({kScratchPage, kBlock}, scratch_.data());
  execution_ = std::make_unique<V8Execution>(*this, *engine_);
  sctlr_.fill(kSctlrReset);
  // A non-secure start: SCR_EL3.NS, and for AArch64 EL2/EL1 in AArch64 (RW).
  scr_ = config_.start_non_secure ? (v8::kScrNs | (aarch64() ? 1u << 10 : 0u)) : 0;
  core_reset();
  // Cleared last, so nothing the reset above may have counted remains.
  counters_ = {};
}

Armv8Core::~Armv8Core() = default;

std::uint64_t Armv8Core::run_for(std::uint64_t n) { return execution_->run(n); }

unsigned Armv8Core::el() const {
  if (aarch64()) return el_;
  switch (mode_) {
    case v8::kModeUsr:
      return 0;
    case v8::kModeHyp:
      return 2;
    case v8::kModeMon:
      return 3;
    default:
      // The remaining modes, such as Supervisor, are at EL1 when non-secure but at EL3 when
      // secure: with EL3 in AArch32 there is no secure EL1.
      return (scr_ & v8::kScrNs) != 0 ? 1 : 3;
  }
}

// EL3 is secure even with SCR.NS set; the bit then describes the levels below.
bool Armv8Core::non_secure() const { return el() < 3 && (scr_ & v8::kScrNs) != 0; }

std::uint64_t Armv8Core::reg(unsigned n) const {
  if (aarch64()) return n < 31 ? engine_->reg64(a64_register_id(n)) : 0;  // 31: XZR
  return n < 15 ? engine_->reg(a32_register_id(n)) : 0;
}

void Armv8Core::set_reg(unsigned n, std::uint64_t value) {
  // Writes to register 31, or to 15 and up in AArch32, are dropped, matching the zero that reg
  // returns for them.
  if (aarch64() && n < 31) engine_->set_reg64(a64_register_id(n), value);
  if (!aarch64() && n < 15) engine_->set_reg(a32_register_id(n), static_cast<std::uint32_t>(value));
}

std::uint64_t Armv8Core::engine_pc() const {
  if (aarch64()) return engine_->reg64(UC_ARM64_REG_PC);
  // Bit 0 is removed because the instruction set is kept in thumb_, not in the address.
  return engine_->reg(UC_ARM_REG_PC) & ~1u;
}

// PSTATE as an SPSR holds it: AArch64 NZCV, DAIF, EL and SPSel; AArch32 the
// engine's CPSR with the model's mode.
std::uint32_t Armv8Core::pstate() const {
  if (aarch64()) {
    const std::uint32_t nzcv = engine_->reg(UC_ARM64_REG_NZCV) & v8::kPsrNzcv;
    return nzcv | daif_ | el_ << v8::kPsrElShift | (sp_el_ ? v8::kPsrSpSel : 0u);
  }
  const std::uint32_t cpsr = engine_->reg(UC_ARM_REG_CPSR) & ~(v8::kPsrModeMask | v8::kPsrT);
  return cpsr | mode_ | (thumb_ ? v8::kPsrT : 0u);
}

std::uint64_t Armv8Core::core_register(unsigned number) const {
  const bool halted = state_ == RunState::halted;
  if (number == kPc) return halted ? dlr_ : engine_pc();
  if (number == kPstate) return halted ? dspsr_ : pstate();
  if (number == kSp) return aarch64() ? engine_->reg64(UC_ARM64_REG_SP) : reg(13);
  return reg(number);
}

// Must mirror core_register: while halted, a new PC or PSTATE goes to DLR or DSPSR and leaves the
// engine alone; on a running core the PC goes to the engine and PSTATE through apply_psr.
void Armv8Core::set_core_register(unsigned number, std::uint64_t value) {
  const bool halted = state_ == RunState::halted;
  if (number == kPc) {
    if (halted)
      dlr_ = value;
    else if (aarch64())
      engine_->set_reg64(UC_ARM64_REG_PC, value);
    else
      engine_->set_reg(UC_ARM_REG_PC, static_cast<std::uint32_t>(value) & ~1u);
  } else if (number == kPstate) {
    if (halted)
      dspsr_ = static_cast<std::uint32_t>(value);
    else
      apply_psr(static_cast<std::uint32_t>(value));
  } else if (number == kSp && aarch64()) {
    engine_->set_reg64(UC_ARM64_REG_SP, value);
  } else {
    // In AArch32 the stack pointer is plain R13, so kSp is renumbered here.
    set_reg(number == kSp ? 13 : number, value);
  }
}

std::uint64_t Armv8Core::system_register(SystemRegister r) const {
  switch (r) {
    case SystemRegister::sctlr_el1:
      // In AArch32, system_slot uses entry 1 as the non-secure SCTLR bank and entry 3 as the
      // secure one, so these names then select banks.
      return sctlr_[1];
    case SystemRegister::sctlr_el2:
      return sctlr_[2];
    case SystemRegister::sctlr_el3:
      return sctlr_[3];
    case SystemRegister::scr_el3:
      break;
  }
  return scr_;
}

void Armv8Core::set_system_register(SystemRegister r, std::uint64_t value) {
  switch (r) {
    case SystemRegister::sctlr_el1:
      sctlr_[1] = value;
      return;
    case SystemRegister::sctlr_el2:
      sctlr_[2] = value;
      return;
    case SystemRegister::sctlr_el3:
      sctlr_[3] = value;
      return;
    case SystemRegister::scr_el3:
      scr_ = value;
      return;
  }
}

void Armv8Core::keep_issued_instructions(bool on) {
  keep_issued_ = on;
  // Switching on and switching off both empty the record, so it must be read before either.
  issued_.clear();
}

// The engine does not see what the model, or another core, writes into its memory.
void Armv8Core::forget_changed_code() {
  const SharedRam::Range changed = ram_.take_changed(ram_watcher_);
  if (!changed.empty()) engine_->forget_code(changed.begin, changed.end);
}

}  // namespace kvemu::armv8
