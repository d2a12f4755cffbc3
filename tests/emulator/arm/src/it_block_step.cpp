/*
 * Works out how to step one Thumb instruction when an IT block is involved. The IT instruction
 * itself and skipped instructions are settled here by computing the new PSR and PC. An instruction
 * whose condition holds is left to the engine with a rewritten IT state, and the true state is put
 * back afterwards.
 */
#include "kvemu/arm/it_block_step.h"

namespace kvemu::arm {
namespace {

constexpr std::uint32_t kItLowBits = 0x06000000u, kItHighBits = 0x0000FC00u;
// The condition and one instruction left: the low four bits 1000.
constexpr std::uint32_t kItCondition = 0xF0u, kItLastInstruction = 0x08u;

// IT bits 1 to 0 sit in PSR bits 26 to 25, and IT bits 7 to 2 in PSR bits 15 to 10.
std::uint32_t it_state(std::uint32_t psr) { return ((psr & kItLowBits) >> 25) | ((psr & kItHighBits) >> 8); }

std::uint32_t with_it_state(std::uint32_t psr, std::uint32_t it) {
  return (psr & ~(kItLowBits | kItHighBits)) | ((it & 0x3u) << 25) | ((it & 0xFCu) << 8);
}

// The architecture's ITAdvance.
std::uint32_t it_advanced(std::uint32_t it) {
  // State 0x0C (EQ, then NE) advances to 0x18, whose top four bits are now NE, and then to 0.
  if ((it & 0x7u) == 0) return 0;
  return (it & 0xE0u) | ((it << 1) & 0x1Fu);
}

// The architecture's ConditionPassed on the PSR flags.
bool condition_passed(std::uint32_t condition, std::uint32_t psr) {
  const bool n = (psr >> 31) & 1u, z = (psr >> 30) & 1u, c = (psr >> 29) & 1u, v = (psr >> 28) & 1u;
  bool passed = true;
  switch (condition >> 1) {
    case 0: passed = z; break;
    case 1: passed = c; break;
    case 2: passed = n; break;
    case 3: passed = v; break;
    case 4: passed = c && !z; break;
    case 5: passed = n == v; break;
    case 6: passed = n == v && !z; break;
    // Conditions 14 and 15 return early because the inversion by bit 0 below must not apply to
    // them.
    default: return true;
  }
  return (condition & 1u) != 0 ? !passed : passed;
}

// First halfwords whose top five bits are 0x1D, 0x1E or 0x1F begin a 32-bit instruction.
unsigned thumb_size(std::uint16_t first) { return (first >> 11) >= 0x1Du ? 4 : 2; }

// With a zero low nibble, 0xBFx0 encodes hints such as NOP.
bool is_it_instruction(std::uint16_t halfword) { return (halfword & 0xFF00u) == 0xBF00u && (halfword & 0xFu) != 0; }

}  // namespace

ItBlockStep it_block_step(std::uint32_t pc, std::uint32_t psr, std::uint16_t first) {
  const std::uint32_t it = it_state(psr);
  if (it == 0 && !is_it_instruction(first)) return {};
  if (it == 0) return {ItBlockStep::Kind::by_model, with_it_state(psr, first & 0xFFu), pc + 2};
  if (!condition_passed(it >> 4, psr))
    return {ItBlockStep::Kind::by_model, with_it_state(psr, it_advanced(it)), pc + thumb_size(first)};
  return {ItBlockStep::Kind::run_as_last, with_it_state(psr, (it & kItCondition) | kItLastInstruction), pc};
}

// The caller must pass the PSR from before the step, not the rewritten one: a state of 0x08 would
// advance to 0 and end the block early. If nothing ran, the old state returns unchanged.
std::uint32_t it_block_psr_after(std::uint32_t engine_psr, std::uint32_t psr_before, bool executed) {
  const std::uint32_t it = it_state(psr_before);
  return with_it_state(engine_psr, executed ? it_advanced(it) : it);
}

}  // namespace kvemu::arm
