// The instructions whose debug-state behaviour the model carries out
// itself, decoded from their A64 encodings or their T32 encodings as EDITR
// holds them (first halfword in bits 15:0). Everything else runs on the
// engine as it is.
#pragma once

#include <cstdint>

namespace kvemu::armv8 {

enum class DebugOp : std::uint8_t {
  none,          // an ordinary instruction
  system_read,   // MRS Xt, <register>; MRC p14/p15 into Rt
  system_write,  // MSR <register>, Xt; MCR p14/p15 from Rt
  dcps,          // DCPS<n>
  drps,          // DRPS (A64)
  eret,          // ERET (T32, in debug state a return without a branch)
  spsr_write,    // MSR SPSR_fsxc, Rn (T32)
};

// The registers of system_read and system_write the model keeps.
enum class SysReg : std::uint8_t {
  dbgdtr,  // the 64-bit DCC (A64 DBGDTR_EL0)
  dtr32,   // DBGDTRTX_EL0 written, DBGDTRRX_EL0 read; the AArch32 DCC
  dlr,
  dspsr,
  current_el,
  sctlr,  // of level `level`; AArch32: the SCTLR bank the mode selects
  scr,
  spsr,  // of level `level`
  elr,   // of level `level`
};

struct DebugInstruction {
  DebugOp op = DebugOp::none;
  unsigned reg = 0;  // Xt, Rt or Rn
  SysReg sysreg = SysReg::dbgdtr;
  unsigned level = 0;  // the exception level of the system register, DCPS's target
};

DebugInstruction decode_a64(std::uint32_t opcode);
DebugInstruction decode_t32(std::uint32_t editr_value);

}  // namespace kvemu::armv8
