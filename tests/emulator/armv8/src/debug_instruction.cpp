/*
 * Recognises by bit pattern the few instructions the model carries out itself. Armv8Core picks the
 * A64 or T32 decoder by the core's state and acts on the result; an opcode that matches nothing
 * keeps op none and is run on the engine. The decoders hold no state and refuse nothing for lack
 * of privilege: they report a level, and the core compares it with its own.
 */
#include "debug_instruction.h"

namespace kvemu::armv8 {
namespace {

// A64 system-register numbers as MRS/MSR carry them in bits 20:5
// (op0 << 14 | op1 << 11 | CRn << 7 | CRm << 3 | op2).
constexpr unsigned sysreg(unsigned op0, unsigned op1, unsigned crn, unsigned crm, unsigned op2) {
  return op0 << 14 | op1 << 11 | crn << 7 | crm << 3 | op2;
}

struct Named {
  unsigned id;
  SysReg reg;
  unsigned level;
};

// For the banked registers op1 selects the level: 0, 4 and 6 stand for EL1, EL2 and EL3. Level 0
// marks registers that are used without a level check.
constexpr Named kA64Registers[] = {
    {sysreg(2, 3, 0, 4, 0), SysReg::dbgdtr, 0},     {sysreg(2, 3, 0, 5, 0), SysReg::dtr32, 0},
    {sysreg(3, 3, 4, 5, 1), SysReg::dlr, 0},        {sysreg(3, 3, 4, 5, 0), SysReg::dspsr, 0},
    {sysreg(3, 0, 4, 2, 2), SysReg::current_el, 0}, {sysreg(3, 0, 1, 0, 0), SysReg::sctlr, 1},
    {sysreg(3, 4, 1, 0, 0), SysReg::sctlr, 2},      {sysreg(3, 6, 1, 0, 0), SysReg::sctlr, 3},
    {sysreg(3, 6, 1, 1, 0), SysReg::scr, 3},        {sysreg(3, 0, 4, 0, 0), SysReg::spsr, 1},
    {sysreg(3, 4, 4, 0, 0), SysReg::spsr, 2},       {sysreg(3, 6, 4, 0, 0), SysReg::spsr, 3},
    {sysreg(3, 0, 4, 0, 1), SysReg::elr, 1},        {sysreg(3, 4, 4, 0, 1), SysReg::elr, 2},
    {sysreg(3, 6, 4, 0, 1), SysReg::elr, 3},
};

// AArch32 coprocessor registers: coprocessor, opc1, CRn, CRm, opc2.
struct Coprocessor {
  unsigned cp, opc1, crn, crm, opc2;
  SysReg reg;
};

constexpr Coprocessor kT32Registers[] = {
    {14, 0, 0, 5, 0, SysReg::dtr32}, {15, 3, 4, 5, 1, SysReg::dlr}, {15, 3, 4, 5, 0, SysReg::dspsr},
    {15, 0, 1, 0, 0, SysReg::sctlr}, {15, 0, 1, 1, 0, SysReg::scr},
};

constexpr std::uint32_t kDrps = 0xD6BF03E0;

}  // namespace

DebugInstruction decode_a64(std::uint32_t opcode) {
  DebugInstruction d;
  if (opcode == kDrps) {
    d.op = DebugOp::drps;
    return d;
  }
  // DCPS<n>: 0xD4A00000 | n, imm16 zero.
  if ((opcode & 0xFFFFFFFCu) == 0xD4A00000u && (opcode & 3u) != 0) {
    d.op = DebugOp::dcps;
    d.level = opcode & 3u;
    return d;
  }
  // MSR/MRS of a system register: 1101 0101 00 L 1 ...
  if ((opcode & 0xFFD00000u) != 0xD5100000u) return d;
  // MRS X0, SCTLR_EL1 is 0xD5381000, which gives 0xC080 here, equal to sysreg(3, 0, 1, 0, 0). The
  // mask leaves out bit 21, the direction, so one table entry serves reads and writes.
  const unsigned id = (opcode >> 5) & 0xFFFFu;
  for (const Named& n : kA64Registers) {
    if (n.id != id) continue;
    d.op = (opcode & (1u << 21)) != 0 ? DebugOp::system_read : DebugOp::system_write;
    d.reg = opcode & 31u;
    d.sysreg = n.reg;
    d.level = n.level;
    return d;
  }
  return d;
}

DebugInstruction decode_t32(std::uint32_t editr_value) {
  // DCPS1 is the halfword pair F78F 8001, so it arrives as 0x8001F78F.
  const std::uint32_t first = editr_value & 0xFFFFu;
  const std::uint32_t second = editr_value >> 16;
  DebugInstruction d;
  if (first == 0xF78F && (second & 0xFFFCu) == 0x8000u && (second & 3u) != 0) {
    d.op = DebugOp::dcps;
    d.level = second & 3u;
    return d;
  }
  if (first == 0xF3DE && second == 0x8F00) {
    d.op = DebugOp::eret;
    return d;
  }
  if ((first & 0xFFF0u) == 0xF390u && second == 0x8F00) {
    d.op = DebugOp::spsr_write;
    d.reg = first & 0xFu;
    return d;
  }
  // MCR/MRC: first 1110 1110 opc1 L CRn, second Rt coproc opc2 1 CRm.
  if ((first & 0xFF00u) != 0xEE00u || (second & 0x10u) == 0) return d;
  // MRC p14, 0, R0, c0, c5, 0 is EE10 0E15: cp 14, opc1 0, CRn 0, CRm 5, opc2 0, which finds
  // dtr32. Bit 4 of the first halfword makes it a read.
  const unsigned cp = (second >> 8) & 0xFu;
  const unsigned opc1 = (first >> 5) & 7u;
  const unsigned crn = first & 0xFu;
  const unsigned crm = second & 0xFu;
  const unsigned opc2 = (second >> 5) & 7u;
  for (const Coprocessor& c : kT32Registers) {
    if (c.cp != cp || c.opc1 != opc1 || c.crn != crn || c.crm != crm || c.opc2 != opc2) continue;
    d.op = (first & 0x10u) != 0 ? DebugOp::system_read : DebugOp::system_write;
    d.reg = second >> 12;
    d.sysreg = c.reg;
    // SCTLR gets 1, but system_slot picks its AArch32 bank from the current level and security
    // state and ignores this value.
    d.level = c.reg == SysReg::scr ? 3 : 1;
    return d;
  }
  return d;
}

}  // namespace kvemu::armv8
