// What one single step does at a T32 IT instruction or inside its block. The
// engine the core models run on executes an IT block as one unit: it cannot
// stop between two of its instructions and skips a failed one without a hook.
// So a step at an IT instruction or at one whose condition fails is done by
// the model (ITSTATE set or advanced, the PC moved on), and a step at one that
// passes runs it on the engine as its block's last one, after which the rest
// of the block is put back. The IT bits sit where the xPSR and the CPSR keep
// them: ITSTATE[1:0] in bits 26:25, ITSTATE[7:2] in bits 15:10.
#pragma once

#include <cstdint>

namespace kvemu::arm {

struct ItBlockStep {
  enum class Kind : std::uint8_t {
    outside,      // neither an IT instruction nor in a block: the engine steps as usual
    by_model,     // done: `psr` and `next_pc` are the state after it
    run_as_last,  // run one instruction on the engine with `psr`, then it_block_psr_after
  };
  Kind kind = Kind::outside;
  std::uint32_t psr = 0;
  std::uint32_t next_pc = 0;
};

// `first` is the halfword at `pc` (T32 state).
ItBlockStep it_block_step(std::uint32_t pc, std::uint32_t psr, std::uint16_t first);

// The PSR after a run_as_last step: the engine's flags with the rest of the
// block, advanced when the instruction executed.
std::uint32_t it_block_psr_after(std::uint32_t engine_psr, std::uint32_t psr_before, bool executed);

}  // namespace kvemu::arm
