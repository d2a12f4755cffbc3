// The instructions whose debug-state behaviour the debug architecture
// defines apart from their ordinary one, decoded from their A32 encodings
// (condition AL only). Everything else runs on the engine as it is.
#pragma once

#include <cstdint>

namespace kvemu::cortex_a {

enum class DebugOp : std::uint8_t {
  none,         // an ordinary instruction
  to_dtrtx,     // MCR p14, 0, Rt, c0, c5, 0
  from_dtrrx,   // MRC p14, 0, Rt, c0, c5, 0
  load_dtrtx,   // LDC p14, c5, <address>
  store_dtrrx,  // STC p14, c5, <address>
  read_pc,      // MOV Rd, PC
  write_pc,     // MOV PC, Rm
  read_cpsr,    // MRS Rd, CPSR
  write_cpsr,   // MSR CPSR_<fields>, Rn
};

struct DebugInstruction {
  DebugOp op = DebugOp::none;
  unsigned reg = 0;  // Rt, Rd, Rm, Rn: the general register involved (the base for LDC/STC)
  // LDC/STC: the address is reg + offset before the access (pre_index) or
  // reg itself; writeback stores reg + offset into reg.
  bool pre_index = false;
  bool writeback = false;
  std::int32_t offset = 0;
  // MSR: the fields written, c (bit 0), x, s, f (bit 3).
  std::uint32_t fields = 0;
};

DebugInstruction decode_debug_instruction(std::uint32_t opcode);

}  // namespace kvemu::cortex_a
