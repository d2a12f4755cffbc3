// The ARMv7 (memory-mapped v7 debug) registers of a Cortex-A core as the
// back end uses them, each offset from the core's debug_base, with their
// named bits, the breakpoint control values, and the A32 instructions the
// back end executes through DBGITR. The emulator keeps definitions of its
// own (tests/emulator/cortex_a), so that a wrong bit on one side shows up on
// the other.
#pragma once

#include <cstdint>

namespace kv::arm::ca {

struct Dbgdidr {
  static constexpr std::uint32_t kOffset = 0x000;
  std::uint32_t value = 0;
  // Bits 27..24 hold the number of breakpoint units less one.
  constexpr std::uint32_t breakpoint_units() const { return ((value >> 24) & 0xFu) + 1; }
};

struct Dbgvcr {
  static constexpr std::uint32_t kOffset = 0x01C;
  static constexpr std::uint32_t kResetCatch = 1u << 0;
};

inline constexpr std::uint32_t kDbgDtrRx = 0x080;
inline constexpr std::uint32_t kDbgItr = 0x084;
inline constexpr std::uint32_t kDbgDtrTx = 0x08C;

struct Dbgdscr {
  static constexpr std::uint32_t kOffset = 0x088;
  static constexpr std::uint32_t kHalted = 1u << 0;
  static constexpr std::uint32_t kSyncAbort = 1u << 6;
  static constexpr std::uint32_t kAsyncAbort = 1u << 7;
  static constexpr std::uint32_t kStickyAborts = kSyncAbort | kAsyncAbort;
  static constexpr std::uint32_t kItrEnable = 1u << 13;
  static constexpr std::uint32_t kHaltingDebugEnable = 1u << 14;
  static constexpr std::uint32_t kInstructionComplete = 1u << 24;
  static constexpr std::uint32_t kTxFull = 1u << 29;
  static constexpr std::uint32_t kRxFull = 1u << 30;
  static constexpr std::uint32_t kDccModeMask = 0x3u << 20;
  static constexpr std::uint32_t kDccModeFast = 0x2u << 20;
  // What the debug enable writes: instructions through DBGITR, halting debug.
  static constexpr std::uint32_t kDebugEnable = kItrEnable | kHaltingDebugEnable;
  // Every read bit set: nothing answered.
  static constexpr std::uint32_t kNobodyThere = 0xFFFFFFFF;

  // `saved` with the DCC in fast mode: each DTR access runs the latched instruction again.
  static constexpr std::uint32_t fast_mode(std::uint32_t saved) {
    return (saved & ~kDccModeMask) | kDccModeFast;
  }

  std::uint32_t value = 0;
  constexpr bool halted() const { return (value & kHalted) != 0; }
  constexpr bool debug_enabled() const { return (value & kDebugEnable) == kDebugEnable; }
  constexpr bool aborted() const { return (value & kStickyAborts) != 0; }
  // The core has not taken the word the debugger wrote to DBGDTRRX.
  constexpr bool rx_full() const { return (value & kRxFull) != 0; }
};

struct Dbgdrcr {
  static constexpr std::uint32_t kOffset = 0x090;
  static constexpr std::uint32_t kHaltRequest = 1u << 0;
  static constexpr std::uint32_t kRestartRequest = 1u << 1;
  static constexpr std::uint32_t kClearStickyExceptions = 1u << 2;
};

// Breakpoint units, numbered from 1 as the debug engine counts comparators.
constexpr std::uint32_t dbgbvr(std::uint32_t unit) { return 0x100 + 4 * (unit - 1); }
constexpr std::uint32_t dbgbcr(std::uint32_t unit) { return 0x140 + 4 * (unit - 1); }

// DBGBCR values: enabled in every mode, with the byte-address select of
// the instruction; bits 22..20 = 0b100 turn a match into a mismatch.
namespace bcr {
inline constexpr std::uint32_t kA32 = 0x1E7;
inline constexpr std::uint32_t kT32UpperHalf = 0x187;
inline constexpr std::uint32_t kT32LowerHalf = 0x067;
inline constexpr std::uint32_t kMismatch = 0x4u << 20;
inline constexpr std::uint32_t kDisabled = 0;

// The unit's control for an instruction at `address` in A32 or T32 state.
constexpr std::uint32_t for_instruction(std::uint32_t address, bool arm_state) {
  if (arm_state) return kA32;
  return (address & 2u) != 0 ? kT32UpperHalf : kT32LowerHalf;
}
}  // namespace bcr

// A32 instructions executed through DBGITR.
namespace op {
// MCR p14, 0, Rn, c0, c5, 0: Rn to DBGDTRTX.
constexpr std::uint32_t register_to_dcc(std::uint32_t n) { return 0xEE000E15u | (n << 12); }
// MRC p14, 0, Rn, c0, c5, 0: DBGDTRRX to Rn.
constexpr std::uint32_t dcc_to_register(std::uint32_t n) { return 0xEE100E15u | (n << 12); }
inline constexpr std::uint32_t kMovR0Pc = 0xE1A0000F;
inline constexpr std::uint32_t kMovPcR0 = 0xE1A0F000;
inline constexpr std::uint32_t kMrsR0Cpsr = 0xE10F0000;
inline constexpr std::uint32_t kMsrCpsrR0 = 0xE12FF000;  // MSR CPSR_fsxc, R0
inline constexpr std::uint32_t kIsb = 0xEE070F95;        // MCR p15, 0, R0, c7, c5, 4
inline constexpr std::uint32_t kDsb = 0xEE070F9A;        // MCR p15, 0, R0, c7, c10, 4
inline constexpr std::uint32_t kLdrbR1R0 = 0xE5D01000;
inline constexpr std::uint32_t kLdrhR1R0 = 0xE1D010B0;
inline constexpr std::uint32_t kLdcDccR0 = 0xED905E00;  // LDC p14, c5, [R0]: memory to DBGDTRTX
inline constexpr std::uint32_t kStrbR1R0 = 0xE5C01000;
inline constexpr std::uint32_t kStrhR1R0 = 0xE1C010B0;
inline constexpr std::uint32_t kStcDccR0 = 0xED805E00;               // STC p14, c5, [R0]: DBGDTRRX to memory
inline constexpr std::uint32_t kLdcDccR0PostIncrement = 0xECB05E01;  // LDC p14, c5, [R0], #4
inline constexpr std::uint32_t kStcDccR0PostIncrement = 0xECA05E01;  // STC p14, c5, [R0], #4
}  // namespace op

// Register numbers of the family: R0..R14, then these.
inline constexpr std::uint32_t kPc = 15;
inline constexpr std::uint32_t kCpsr = 16;
inline constexpr std::uint32_t kCpsrThumb = 1u << 5;

}  // namespace kv::arm::ca
