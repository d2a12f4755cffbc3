// The ARMv8-A external debug registers and CTI registers as the ARMv8
// family uses them (offsets from the core's debug_base and cti_base, their
// named bits), the breakpoint control values, and the instructions it
// writes to EDITR: A64 values as they are, T32 values with the first
// halfword in bits 15:0. The emulator keeps definitions of its own
// (tests/emulator/armv8), so that a wrong bit on one side shows up on the other.
#pragma once

#include <cstdint>

namespace kv::arm::v8 {

// External debug registers.
inline constexpr std::uint32_t kEdesr = 0x020;
inline constexpr std::uint32_t kEdecr = 0x024;
inline constexpr std::uint32_t kDbgDtrRx = 0x080;
inline constexpr std::uint32_t kEditr = 0x084;
inline constexpr std::uint32_t kEdscr = 0x088;
inline constexpr std::uint32_t kDbgDtrTx = 0x08C;
inline constexpr std::uint32_t kEdrcr = 0x090;
inline constexpr std::uint32_t kOslar = 0x300;
inline constexpr std::uint32_t kEdprsr = 0x314;
inline constexpr std::uint32_t kEddfr = 0xD28;
inline constexpr std::uint32_t kLar = 0xFB0;  // EDLAR and CTILAR
inline constexpr std::uint32_t kLsr = 0xFB4;  // EDLSR and CTILSR
constexpr std::uint32_t dbgbvr(std::uint32_t n) { return 0x400 + 16 * n; }
constexpr std::uint32_t dbgbcr(std::uint32_t n) { return 0x408 + 16 * n; }

// The value the CoreSight architecture defines for the lock access registers.
inline constexpr std::uint32_t kLockAccessKey = 0xC5ACCE55;

struct Edscr {
  static constexpr std::uint32_t kStatusMask = 0x3F;
  static constexpr std::uint32_t kStatusNonDebug = 0x02;
  static constexpr std::uint32_t kErr = 1u << 6;
  static constexpr std::uint32_t kHde = 1u << 14;
  static constexpr std::uint32_t kMa = 1u << 20;
  static constexpr std::uint32_t kIte = 1u << 24;
  static constexpr std::uint32_t kTxFull = 1u << 29;
  static constexpr std::uint32_t kRxFull = 1u << 30;
  static constexpr std::uint32_t kNobodyThere = 0xFFFFFFFF;

  std::uint32_t value = 0;
  constexpr bool running() const { return (value & 0x1Fu) == kStatusNonDebug; }
  constexpr std::uint32_t el() const { return (value >> 8) & 3u; }
  // Bit 10 + n: exception level n uses AArch64.
  constexpr bool aarch64_at(std::uint32_t el) const { return ((value >> (10 + el)) & 1u) != 0; }
  constexpr bool error() const { return (value & kErr) != 0; }
  constexpr bool rx_full() const { return (value & kRxFull) != 0; }
};

inline constexpr std::uint32_t kEdecrRce = 1u << 1;
inline constexpr std::uint32_t kEdecrSs = 1u << 2;
// What disarming the reset catch keeps: OSUCE and SS.
inline constexpr std::uint32_t kEdecrKeptOnCatchOff = 5;
inline constexpr std::uint32_t kEdesrSs = 1u << 2;
inline constexpr std::uint32_t kEdrcrCse = 1u << 2;
inline constexpr std::uint32_t kEdprsrOslk = 1u << 5;
inline constexpr std::uint32_t kLsrLocked = 1u << 1;
constexpr std::uint32_t breakpoint_count(std::uint32_t eddfr) { return ((eddfr >> 12) & 0xFu) + 1; }

// CTI registers.
inline constexpr std::uint32_t kCtiControl = 0x000;
inline constexpr std::uint32_t kCtiIntAck = 0x010;
inline constexpr std::uint32_t kCtiAppPulse = 0x01C;
inline constexpr std::uint32_t kCtiOutEn0 = 0x0A0;  // trigger output 0: the debug request
inline constexpr std::uint32_t kCtiOutEn1 = 0x0A4;  // trigger output 1: the restart request
inline constexpr std::uint32_t kCtiGate = 0x140;
inline constexpr std::uint32_t kCtiGlben = 1u << 0;

// DBGBCR: enabled, PMC 0b11 with HMC, byte-address select for a 4-byte
// instruction, a T32 instruction in the upper halfword, in the lower.
namespace bcr {
inline constexpr std::uint32_t kWord = 0x21E7;
inline constexpr std::uint32_t kUpperHalfword = 0x2187;
inline constexpr std::uint32_t kLowerHalfword = 0x2067;
}  // namespace bcr

// Register numbers: 0-30 X0-X30 (AArch32: 0-13 R0-R13), 31 SP, 32 PC, 33 CPSR.
inline constexpr std::uint32_t kSp = 31;
inline constexpr std::uint32_t kPc = 32;
inline constexpr std::uint32_t kCpsr = 33;
inline constexpr std::uint32_t kRegisterCount = 34;
inline constexpr std::uint32_t kCpsrThumb = 1u << 5;

// Packed system-register numbers.
constexpr std::uint32_t a64_system_register(std::uint32_t op0, std::uint32_t op1, std::uint32_t crn,
                                            std::uint32_t crm, std::uint32_t op2) {
  return op0 << 14 | op1 << 11 | crn << 7 | crm << 3 | op2;
}
constexpr std::uint32_t a32_system_register(std::uint32_t coprocessor, std::uint32_t opc1, std::uint32_t crn,
                                            std::uint32_t crm, std::uint32_t opc2) {
  return coprocessor << 14 | opc1 << 11 | crn << 7 | crm << 3 | opc2;
}
inline constexpr std::uint32_t kSctlrEl3 = a64_system_register(3, 6, 1, 0, 0);  // 0xF080
inline constexpr std::uint32_t kScrEl3 = a64_system_register(3, 6, 1, 1, 0);    // 0xF088
inline constexpr std::uint32_t kSpsrEl3 = a64_system_register(3, 6, 4, 0, 0);
inline constexpr std::uint32_t kSctlrA32 = a32_system_register(15, 0, 1, 0, 0);  // 0x3C080
inline constexpr std::uint32_t kScrA32 = a32_system_register(15, 0, 1, 1, 0);    // 0x3C088
inline constexpr std::uint64_t kScrNs = 1u << 0;
inline constexpr std::uint64_t kSctlrM = 1u << 0;

namespace a64 {
inline constexpr std::uint32_t kIsb = 0xD50330DF;
inline constexpr std::uint32_t kDsbSy = 0xD5033F9F;
inline constexpr std::uint32_t kMovX0Sp = 0x910003E0;
inline constexpr std::uint32_t kMovSpX0 = 0x9100001F;
inline constexpr std::uint32_t kMrsX0Dlr = 0xD53B4520;
inline constexpr std::uint32_t kMsrDlrX0 = 0xD51B4520;
inline constexpr std::uint32_t kMrsX0Dspsr = 0xD53B4500;
inline constexpr std::uint32_t kMsrDspsrX0 = 0xD51B4500;
inline constexpr std::uint32_t kDcps3 = 0xD4A00003;
inline constexpr std::uint32_t kDrps = 0xD6BF03E0;
// MSR DBGDTR_EL0, Xn and MRS Xn, DBGDTR_EL0.
constexpr std::uint32_t register_to_dcc(std::uint32_t n) { return 0xD5130400 | n; }
constexpr std::uint32_t dcc_to_register(std::uint32_t n) { return 0xD5330400 | n; }
// MRS X0, <id> and MSR <id>, X0.
constexpr std::uint32_t read_system_register(std::uint32_t id) { return 0xD5300000 | id << 5; }
constexpr std::uint32_t write_system_register(std::uint32_t id) { return 0xD5100000 | id << 5; }
// Address in X0, data in W1/X1.
inline constexpr std::uint32_t kLdrbW1X0 = 0x38400401;
inline constexpr std::uint32_t kLdrhW1X0 = 0x78400401;
inline constexpr std::uint32_t kLdrW1X0 = 0xB8400401;
inline constexpr std::uint32_t kLdrX1X0 = 0xF8400401;
inline constexpr std::uint32_t kSturbW1X0 = 0x38000001;
inline constexpr std::uint32_t kSturhW1X0 = 0x78000001;
inline constexpr std::uint32_t kSturW1X0 = 0xB8000001;
inline constexpr std::uint32_t kSturX1X0 = 0xF8000001;
}  // namespace a64

namespace t32 {
inline constexpr std::uint32_t kIsb = 0x8F6FF3BF;
inline constexpr std::uint32_t kDsbSy = 0x8F4FF3BF;
inline constexpr std::uint32_t kMrcR0Dlr = 0x0F35EE74;
inline constexpr std::uint32_t kMcrR0Dlr = 0x0F35EE64;
inline constexpr std::uint32_t kMrcR0Dspsr = 0x0F15EE74;
inline constexpr std::uint32_t kMcrR0Dspsr = 0x0F15EE64;
inline constexpr std::uint32_t kDcps3 = 0x8003F78F;
inline constexpr std::uint32_t kEret = 0x8F00F3DE;
// MSR SPSR_fsxc, R0.
inline constexpr std::uint32_t kMsrSpsrR0 = 0x8F00F390;
// MCR p14, 0, Rn, c0, c5, 0 (to the DCC) and MRC p14, 0, Rn, c0, c5, 0 (from it).
constexpr std::uint32_t register_to_dcc(std::uint32_t n) { return 0x0E15EE00 + (n << 28); }
constexpr std::uint32_t dcc_to_register(std::uint32_t n) { return 0x0E15EE10 + (n << 28); }
// MRC into R0 and MCR from R0 of a packed coprocessor register.
constexpr std::uint32_t read_system_register(std::uint32_t id) {
  const std::uint32_t coprocessor = id >> 14 & 0xFu;
  const std::uint32_t opc1 = id >> 11 & 7u;
  const std::uint32_t crn = id >> 7 & 0xFu;
  const std::uint32_t crm = id >> 3 & 0xFu;
  const std::uint32_t opc2 = id & 7u;
  return 0x0010EE10 | opc1 << 5 | crn | crm << 16 | opc2 << 21 | coprocessor << 24;
}
constexpr std::uint32_t write_system_register(std::uint32_t id) { return read_system_register(id) & ~0x10u; }
// Address in R0, data in R1.
inline constexpr std::uint32_t kLdrbR1R0 = 0x1C00F810;
inline constexpr std::uint32_t kLdrhR1R0 = 0x1C00F830;
inline constexpr std::uint32_t kLdrR1R0 = 0x1000F8D0;
inline constexpr std::uint32_t kStrbR1R0 = 0x1C00F800;
inline constexpr std::uint32_t kStrhR1R0 = 0x1C00F820;
inline constexpr std::uint32_t kStrR1R0 = 0x1000F8C0;
}  // namespace t32

}  // namespace kv::arm::v8
