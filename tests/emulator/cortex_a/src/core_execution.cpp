#include "core_execution.h"

#include "kvemu/cortex_a/a_profile_engine.h"
#include "kvemu/cortex_a/it_block_engine_step.h"
#include "v7_debug.h"

namespace kvemu::cortex_a {
namespace {

// The engine's exception number of a BKPT instruction.
constexpr std::uint32_t kBreakpointException = 7;

bool is_memory_fault(uc_err result) {
  switch (result) {
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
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

CoreExecution::CoreExecution(CortexACore& core, AProfileEngine& engine) : core_(core), engine_(engine) {
  engine_.add_hook(UC_HOOK_CODE, reinterpret_cast<void*>(&CoreExecution::on_code), this);
  engine_.add_hook(UC_HOOK_INTR, reinterpret_cast<void*>(&CoreExecution::on_interrupt), this);
}

std::uint64_t CoreExecution::run(std::uint64_t budget) {
  if (core_.state_ != RunState::running || budget == 0) return 0;
  core_.forget_changed_code();
  budget_ = budget;
  executed_ = 0;
  halt_ = HaltReason::none;
  stall_ = false;
  current_ = engine_.reg(UC_ARM_REG_PC) & ~1u;
  uc_err result = UC_ERR_OK;
  while (can_go_on() && thumb() && step_in_it_block(result)) {
  }
  if (can_go_on() && result == UC_ERR_OK) result = run_engine();
  settle(result);
  return executed_;
}

bool CoreExecution::thumb() const { return (engine_.reg(UC_ARM_REG_CPSR) & v7::kCpsrT) != 0; }

bool CoreExecution::can_go_on() const { return budget_ > 0 && halt_ == HaltReason::none && !stall_; }

uc_err CoreExecution::run_engine() {
  running_ = true;
  const uc_err result = engine_.run_from(current_ | (thumb() ? 1u : 0u));
  running_ = false;
  return result;
}

// One instruction at an IT instruction or inside its block, with the halt
// events the hook would see before it; FALSE when the PC is at neither or it halts.
bool CoreExecution::step_in_it_block(uc_err& result) {
  const std::uint8_t* code = core_.memory_at(current_, 2);
  if (code == nullptr) return false;
  const auto first = static_cast<std::uint16_t>(code[0] | code[1] << 8);
  const std::uint32_t cpsr = engine_.reg(UC_ARM_REG_CPSR);
  const arm::ItBlockStep step = arm::it_block_step(current_, cpsr, first);
  if (step.kind == arm::ItBlockStep::Kind::outside || (first & 0xFF00u) == 0xBE00u) return false;
  if (core_.breakpoint_event(current_)) {
    halt_ = HaltReason::breakpoint;
    return false;
  }
  result =
      take_it_block_step(engine_, step, cpsr, budget_, executed_, current_, [this] { return run_engine(); });
  return result == UC_ERR_OK;
}

void CoreExecution::settle(uc_err result) {
  core_.counters_.instructions += executed_;
  if (halt_ != HaltReason::none) {
    core_.enter_halt(halt_, current_);
    return;
  }
  if (result != UC_ERR_OK || stall_) {
    // Stays on the instruction that would have taken the exception.
    engine_.set_reg(UC_ARM_REG_PC, current_ | (thumb() ? 1u : 0u));
    core_.state_ = RunState::stalled;
  }
}

// The hook stops the engine before the instruction after it: a count of
// instructions would make the engine drop all its translations whenever
// counting starts or stops.
CoreExecution::Outcome CoreExecution::execute_one(std::uint32_t address) {
  executing_one_ = true;
  one_started_ = false;
  exception_ = false;
  const uc_err result = engine_.run_from(address);
  executing_one_ = false;
  if (is_memory_fault(result)) return Outcome::aborted;
  if (exception_ || result != UC_ERR_OK) return Outcome::undefined;
  return Outcome::done;
}

// Called before each instruction executes; stopping here leaves it unexecuted.
void CoreExecution::instruction(std::uint32_t address) {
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
  if (core_.breakpoint_event(address)) {
    halt_ = HaltReason::breakpoint;
    engine_.stop();
    return;
  }
  --budget_;
  ++executed_;
}

void CoreExecution::exception(std::uint32_t number) {
  if (executing_one_) {
    exception_ = true;
  } else if (number == kBreakpointException && core_.halting_debug()) {
    halt_ = HaltReason::bkpt_instruction;
  } else {
    stall_ = true;
  }
  engine_.stop();
}

void CoreExecution::on_code(uc_engine*, std::uint64_t address, std::uint32_t, void* self) {
  static_cast<CoreExecution*>(self)->instruction(static_cast<std::uint32_t>(address));
}

void CoreExecution::on_interrupt(uc_engine*, std::uint32_t number, void* self) {
  static_cast<CoreExecution*>(self)->exception(number);
}

}  // namespace kvemu::cortex_a
