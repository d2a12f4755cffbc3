#include "v8_execution.h"

#include "kvemu/cortex_a/a_profile_engine.h"
#include "kvemu/cortex_a/it_block_engine_step.h"
#include "shared_ram.h"
#include "v8_debug.h"

namespace kvemu::armv8 {
namespace {

bool is_memory_fault(uc_err result) {
  switch (result) {
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_READ_PROT:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED:
      return true;
    default:
      return false;
  }
}

}  // namespace

V8Execution::V8Execution(Armv8Core& core, cortex_a::AProfileEngine& engine) : core_(core), engine_(engine) {
  engine_.add_hook(UC_HOOK_CODE, reinterpret_cast<void*>(&V8Execution::on_code), this);
  engine_.add_hook(UC_HOOK_INTR, reinterpret_cast<void*>(&V8Execution::on_interrupt), this);
}

bool V8Execution::thumb() const { return core_.thumb(); }

std::uint64_t V8Execution::run(std::uint64_t budget) {
  if (core_.state_ != RunState::running || budget == 0) return 0;
  core_.forget_changed_code();
  budget_ = budget;
  executed_ = 0;
  halt_ = HaltReason::none;
  stall_ = false;
  current_ = core_.engine_pc();
  uc_err result = UC_ERR_OK;
  while (can_go_on() && thumb() && step_in_it_block(result)) {
  }
  if (can_go_on() && result == UC_ERR_OK) result = run_engine();
  settle(result);
  return executed_;
}

bool V8Execution::can_go_on() const { return budget_ > 0 && halt_ == HaltReason::none && !stall_; }

uc_err V8Execution::run_engine() {
  running_ = true;
  const uc_err result = engine_.run_from(current_ | (thumb() ? 1u : 0u));
  running_ = false;
  return result;
}

// A halting step that has let its instruction run, or a breakpoint, halts
// before the instruction at `address`.
bool V8Execution::halts_at(std::uint64_t address) {
  if (core_.step_active_ && core_.stepped_)
    halt_ = HaltReason::halting_step;
  else if (core_.breakpoint_event(address))
    halt_ = HaltReason::breakpoint;
  return halt_ != HaltReason::none;
}

// One T32 instruction at an IT instruction or inside its block; FALSE when
// the PC is at neither or the core halts before it.
bool V8Execution::step_in_it_block(uc_err& result) {
  const auto pc = static_cast<std::uint32_t>(current_);
  const std::uint8_t* code = core_.ram_.at(pc, 2);
  if (code == nullptr) return false;
  const auto first = static_cast<std::uint16_t>(code[0] | code[1] << 8);
  const std::uint32_t cpsr = engine_.reg(UC_ARM_REG_CPSR);
  const kvemu::arm::ItBlockStep step = arm::it_block_step(pc, cpsr, first);
  if (step.kind == arm::ItBlockStep::Kind::outside || is_hlt(pc) || halts_at(pc)) return false;
  // The hook marks the step's instruction for one the engine runs.
  if (step.kind == arm::ItBlockStep::Kind::by_model && core_.step_active_) core_.stepped_ = true;
  result = cortex_a::take_it_block_step(engine_, step, cpsr, budget_, executed_, current_,
                                        [this] { return run_engine(); });
  return result == UC_ERR_OK;
}

// HLT in A64, T32 and A32.
bool V8Execution::is_hlt(std::uint64_t address) const {
  std::uint32_t word = 0;
  const std::uint8_t* b = core_.ram_.at(static_cast<std::uint32_t>(address), thumb() ? 2 : 4);
  if (b == nullptr) return false;
  if (thumb()) return ((b[0] | b[1] << 8) & 0xFFC0u) == 0xBA80u;
  word = b[0] | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  if (core_.aarch64()) return (word & 0xFFE0001Fu) == 0xD4400000u;
  return (word & 0xFFF000F0u) == 0xE1000070u;
}

void V8Execution::settle(uc_err result) {
  core_.counters_.instructions += executed_;
  if (!core_.aarch64()) core_.thumb_ = (engine_.reg(UC_ARM_REG_CPSR) & v8::kPsrT) != 0;
  // The engine knows no halting: HLT comes back as an undefined instruction.
  if (halt_ == HaltReason::none && (stall_ || result != UC_ERR_OK) &&
      (core_.edscr_control_ & v8::kHde) != 0 && is_hlt(current_))
    halt_ = HaltReason::hlt_instruction;
  if (halt_ != HaltReason::none) {
    core_.enter_halt(halt_, current_);
    return;
  }
  if (result != UC_ERR_OK || stall_) {
    // Stays on the instruction that would have taken the exception.
    if (core_.aarch64())
      engine_.set_reg64(UC_ARM64_REG_PC, current_);
    else
      engine_.set_reg(UC_ARM_REG_PC, static_cast<std::uint32_t>(current_) | (thumb() ? 1u : 0u));
    core_.state_ = RunState::stalled;
  }
}

// The hook stops the engine before the instruction after it (a count of
// instructions would make the engine drop its translations).
V8Execution::Outcome V8Execution::execute_one(std::uint64_t address) {
  executing_one_ = true;
  one_started_ = false;
  exception_ = false;
  const uc_err result = engine_.run_from(address);
  executing_one_ = false;
  if (is_memory_fault(result) || exception_ || result != UC_ERR_OK) return Outcome::faulted;
  return Outcome::done;
}

// Called before each instruction executes; stopping here leaves it unexecuted.
void V8Execution::instruction(std::uint64_t address) {
  if (executing_one_) {
    if (one_started_) engine_.stop();
    one_started_ = true;
    return;
  }
  if (!running_) return;
  current_ = address;
  if (budget_ == 0 || halt_ != HaltReason::none || stall_) {
    engine_.stop();
    return;
  }
  if (halts_at(address)) {
    engine_.stop();
    return;
  }
  if (core_.step_active_) core_.stepped_ = true;
  --budget_;
  ++executed_;
}

void V8Execution::exception() {
  if (executing_one_)
    exception_ = true;
  else
    stall_ = true;
  engine_.stop();
}

void V8Execution::on_code(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
  static_cast<V8Execution*>(self)->instruction(address);
}

void V8Execution::on_interrupt(uc_engine*, std::uint32_t, void* self) {
  static_cast<V8Execution*>(self)->exception();
}

}  // namespace kvemu::armv8
