/*
 * Classifies an A32 opcode by fixed bit patterns and extracts its register, offset and field
 * operands. A result with op none means that the instruction has no special debug-state handling,
 * which is also the answer for conditions other than AL.
 */
#include "debug_instruction.h"

namespace kvemu::cortex_a {
namespace {

constexpr std::uint32_t kConditionAlways = 0xE;
constexpr unsigned kPc = 15;

unsigned field(std::uint32_t opcode, unsigned shift) { return (opcode >> shift) & 0xFu; }

// LDC/STC of coprocessor 14, CRd c5 (the DTR), D clear.
bool is_dtr_load_store(std::uint32_t opcode) {
  // P, U, W, L, the base and the offset are left out of the mask, so one test accepts all
  // addressing forms.
  return (opcode & 0x0E400F00u) == 0x0C000E00u && field(opcode, 12) == 5;
}

DebugInstruction decode_dtr_load_store(std::uint32_t opcode) {
  const bool p = (opcode >> 24) & 1u;
  const bool u = (opcode >> 23) & 1u;
  const bool w = (opcode >> 21) & 1u;
  // P, U and W all clear would be MCRR/MRRC space: no DTR transfer.
  if (!p && !u && !w) return {};
  DebugInstruction d;
  d.op = (opcode >> 20) & 1u ? DebugOp::load_dtrtx : DebugOp::store_dtrrx;
  d.reg = field(opcode, 16);
  // The immediate counts words, so offsets reach 1020 bytes either way. 0xECA05E01 decodes as a
  // store through R0 with offset 4, no pre-index and writeback.
  const auto magnitude = static_cast<std::int32_t>((opcode & 0xFFu) * 4);
  d.offset = u ? magnitude : -magnitude;
  // P clear, W clear, U set: the unindexed form, [Rn] without writeback.
  d.pre_index = p;
  d.writeback = w;
  return d;
}

DebugInstruction with_register(DebugOp op, unsigned reg) {
  // R15 in the register field makes the result an ordinary instruction. MOV PC, PC matches the
  // read_pc pattern first and ends here.
  if (reg == kPc) return {};
  DebugInstruction d;
  d.op = op;
  d.reg = reg;
  return d;
}

}  // namespace

DebugInstruction decode_debug_instruction(std::uint32_t opcode) {
  if (field(opcode, 28) != kConditionAlways) return {};
  if ((opcode & 0x0FFF0FFFu) == 0x0E000E15u) return with_register(DebugOp::to_dtrtx, field(opcode, 12));
  if ((opcode & 0x0FFF0FFFu) == 0x0E100E15u) return with_register(DebugOp::from_dtrrx, field(opcode, 12));
  if (is_dtr_load_store(opcode)) return decode_dtr_load_store(opcode);
  if ((opcode & 0x0FFF0FFFu) == 0x01A0000Fu) return with_register(DebugOp::read_pc, field(opcode, 12));
  // Bits 4 to 11 must be zero, so a move with a shifted operand does not match.
  if ((opcode & 0x0FFFFFF0u) == 0x01A0F000u) return with_register(DebugOp::write_pc, field(opcode, 0));
  if ((opcode & 0x0FFF0FFFu) == 0x010F0000u) return with_register(DebugOp::read_cpsr, field(opcode, 12));
  if ((opcode & 0x0FF0FFF0u) == 0x0120F000u) {
    DebugInstruction d = with_register(DebugOp::write_cpsr, field(opcode, 0));
    // 0xE129F000 gives 9, the c and f fields.
    d.fields = field(opcode, 16);
    return d;
  }
  return {};
}

}  // namespace kvemu::cortex_a
