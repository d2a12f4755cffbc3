// A step at a T32 IT instruction or inside its block (kvemu/arm/it_block_step.h)
// taken on an A-profile core's engine within a slice of `budget` instructions,
// `executed` of them done, the PC at `current`. `run_one` runs the engine from
// `current` while the slice's hooks count instructions and move `current`.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

#include "kvemu/arm/it_block_step.h"
#include "kvemu/cortex_a/a_profile_engine.h"

namespace kvemu::cortex_a {

template <class Address, class RunOne>
uc_err take_it_block_step(AProfileEngine& engine, const arm::ItBlockStep& step, std::uint32_t cpsr,
                          std::uint64_t& budget, std::uint64_t& executed, Address& current, RunOne run_one) {
  engine.set_reg(UC_ARM_REG_CPSR, step.psr);
  if (step.kind == arm::ItBlockStep::Kind::by_model) {
    current = step.next_pc;
    engine.set_reg(UC_ARM_REG_PC, step.next_pc | 1u);
    --budget;
    ++executed;
    return UC_ERR_OK;
  }
  const std::uint64_t left = budget, before = executed;
  budget = 1;
  const uc_err result = run_one();
  budget = left - (executed - before);
  engine.set_reg(UC_ARM_REG_CPSR,
                 arm::it_block_psr_after(engine.reg(UC_ARM_REG_CPSR), cpsr, executed != before));
  engine.set_reg(UC_ARM_REG_PC, static_cast<std::uint32_t>(current) | 1u);
  return result;
}

}  // namespace kvemu::cortex_a
