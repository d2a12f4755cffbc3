// Single steps at and inside IT blocks (kvemu/arm/it_block_step.h says why).
#include "kvemu/arm/it_block_step.h"

#include "execution_hooks.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "unicorn_cpu.h"

namespace kvemu::cortex_m {

// Returns false when the caller must do a plain step: the code is unreadable, no IT block is
// involved, or a breakpoint has to halt the run. The core is untouched in those cases.
bool CortexMCore::step_at_it_block() {
  const std::uint32_t pc = cpu_->reg(UC_ARM_REG_PC) & ~1u;
  const std::uint32_t xpsr = cpu_->reg(UC_ARM_REG_XPSR);
  const std::uint8_t* code = memory_at(pc, 2);
  if (code == nullptr) return false;
  const auto first = static_cast<std::uint16_t>(code[0] | code[1] << 8);
  const arm::ItBlockStep step = arm::it_block_step(pc, xpsr, first);
  if (step.kind == arm::ItBlockStep::Kind::outside) return false;
  if (fpb_.matches(pc) || (first & 0xFF00u) == 0xBE00u) return false;  // the run's hooks halt there
  cpu_->set_reg(UC_ARM_REG_XPSR, step.psr);
  // The engine does not execute here, so the instruction count and the retire flag for DHCSR are
  // updated by hand.
  if (step.kind == arm::ItBlockStep::Kind::by_model) {
    cpu_->set_pc(step.next_pc);
    ++counters_.instructions;
    retired_since_read_ = true;
    return true;
  }
  const std::uint64_t executed = hooks_->run(1);
  // The XPSR from before the step is needed too, since the register was overwritten above.
  cpu_->set_reg(UC_ARM_REG_XPSR, arm::it_block_psr_after(cpu_->reg(UC_ARM_REG_XPSR), xpsr, executed != 0));
  return true;
}

}  // namespace kvemu::cortex_m
