// What the scalar processor does between debug instructions: the model's
// small program, stopped by breakpoints and watchpoints.
#include <algorithm>

#include "kvemu/vector_core/vector_core.h"

namespace kvemu::vector_core {

// All cores share this program. Loading over an address replaces its instruction and leaves other
// addresses as they were.
void VectorCoreTap::load_program(std::uint32_t address, const std::vector<Instruction>& program) {
  for (const Instruction& instruction : program) {
    program_[address] = instruction;
    address += 4;
  }
}

void VectorCoreTap::run_for(unsigned n) {
  if (in_reset_) return;
  for (CoreState& core : cores_) run(core, n);
}

void VectorCoreTap::run(CoreState& core, unsigned instructions) {
  for (unsigned i = 0; i < instructions && !core.halted; ++i) {
    // An empty breakpoint compares unequal to every PC. The check comes before execution, so a
    // core resumed at its breakpoint halts there again; a single step calls execute_one directly
    // and moves past it.
    if (std::find(core.breakpoints.begin(), core.breakpoints.end(), core.pc) != core.breakpoints.end()) {
      core.halted = true;
      core.last_halt = HaltReason::breakpoint;
      return;
    }
    if (const auto reason = execute_one(core)) {
      core.halted = true;
      core.last_halt = *reason;
    }
  }
}

bool VectorCoreTap::watched(const CoreState& core, std::uint32_t address, bool write) {
  return std::any_of(core.watchpoints.begin(), core.watchpoints.end(), [&](const auto& w) {
    // Both sides are cut to their word, so a watchpoint at 0x801 catches an access to 0x800.
    return w && w->on_write == write && (w->address & ~3u) == (address & ~3u);
  });
}

std::optional<HaltReason> VectorCoreTap::execute_one(CoreState& core) {
  const auto found = program_.find(core.pc);
  // Returning before the PC advances leaves it at the address that has no instruction.
  if (found == program_.end()) return HaltReason::end_of_program;
  const Instruction& instruction = found->second;
  const unsigned reg = instruction.reg % kScalarRegisters;
  std::optional<HaltReason> stop;
  // Advancing first lets a branch overwrite the PC, and makes a watchpoint stop show the address
  // after the access, which has already taken effect.
  core.pc += 4;
  switch (instruction.op) {
    case Instruction::Op::add_immediate:
      if (reg != 0) core.scalar[reg] += instruction.operand;
      break;
    case Instruction::Op::load:
      if (reg != 0) core.scalar[reg] = memory_word(instruction.operand);
      if (watched(core, instruction.operand, false)) stop = HaltReason::watchpoint;
      break;
    case Instruction::Op::store:
      set_memory_word(instruction.operand, reg == 0 ? 0 : core.scalar[reg]);
      if (watched(core, instruction.operand, true)) stop = HaltReason::watchpoint;
      break;
    case Instruction::Op::branch:
      core.pc = instruction.operand;
      break;
  }
  return stop;
}

}  // namespace kvemu::vector_core
