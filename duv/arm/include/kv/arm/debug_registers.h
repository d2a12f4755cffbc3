// The Cortex-M debug registers the back end reaches, each as a type with its
// offset from the base of its block (the system control space at scs_base,
// the FPB at fpb_base, the DWT at dwt_base), its name and its named bits.
// A register read into its type answers by bit name:
//
//   const Dhcsr dhcsr{CM_read_data_long(scs_register(Dhcsr::kOffset))};
//   if (dhcsr.s_halt()) ...
//   CM_WRITE_DATA_LONG_QUEUED(scs_register(Dhcsr::kOffset), Dhcsr::command(Dhcsr::kCDebugEn));
//
// The emulator keeps definitions of its own (tests/emulator), so that a wrong
// bit on one side shows up on the other.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::arm {

// ---- system control space ----

struct Cpuid {
  static constexpr std::uint32_t kOffset = 0xD00;
  static constexpr std::string_view kName = "CPUID";
};

struct Aircr {
  static constexpr std::uint32_t kOffset = 0xD0C;
  static constexpr std::string_view kName = "AIRCR";
  // VECTKEY: a write without it is ignored.
  static constexpr std::uint32_t kKey = 0x05FA0000;
  static constexpr std::uint32_t kVectReset = 1u << 0;
  static constexpr std::uint32_t kSysResetReq = 1u << 2;
  static constexpr std::uint32_t command(std::uint32_t bits) { return kKey | bits; }
};

struct Dhcsr {
  static constexpr std::uint32_t kOffset = 0xDF0;
  static constexpr std::string_view kName = "DHCSR";
  // DBGKEY: a write without it is ignored.
  static constexpr std::uint32_t kKey = 0xA05F0000;
  static constexpr std::uint32_t kCDebugEn = 1u << 0;
  static constexpr std::uint32_t kCHalt = 1u << 1;
  static constexpr std::uint32_t kCStep = 1u << 2;
  static constexpr std::uint32_t kCMaskInts = 1u << 3;
  // Bits 15..0: the control bits a write sets.
  static constexpr std::uint32_t kControl = 0xFFFF;
  static constexpr std::uint32_t kSRegRdy = 1u << 16;
  static constexpr std::uint32_t kSHalt = 1u << 17;
  // The write value that makes `control` the control bits.
  static constexpr std::uint32_t command(std::uint32_t control) { return kKey | (control & kControl); }

  std::uint32_t value = 0;
  constexpr bool s_halt() const { return (value & kSHalt) != 0; }
  constexpr bool s_regrdy() const { return (value & kSRegRdy) != 0; }
  constexpr std::uint32_t control() const { return value & kControl; }
  // Halted with debug enabled, and the halt was asked for.
  constexpr bool halted() const {
    return (value & (kSHalt | kCHalt | kCDebugEn)) == (kSHalt | kCHalt | kCDebugEn);
  }
};

struct Dcrsr {
  static constexpr std::uint32_t kOffset = 0xDF4;
  static constexpr std::string_view kName = "DCRSR";
  static constexpr std::uint32_t kRegSel = 0x7F;
  static constexpr std::uint32_t kRegWnR = 1u << 16;
  // The value that moves core register `selector` to DCRDR, or DCRDR to it.
  static constexpr std::uint32_t read(std::uint32_t selector) { return selector & kRegSel; }
  static constexpr std::uint32_t write(std::uint32_t selector) { return kRegWnR | (selector & kRegSel); }
};

struct Dcrdr {
  static constexpr std::uint32_t kOffset = 0xDF8;
  static constexpr std::string_view kName = "DCRDR";
};

struct Demcr {
  static constexpr std::uint32_t kOffset = 0xDFC;
  static constexpr std::string_view kName = "DEMCR";
  static constexpr std::uint32_t kVcCoreReset = 1u << 0;
  static constexpr std::uint32_t kTrcEna = 1u << 24;
};

// ---- flash patch and breakpoint unit ----

struct FpCtrl {
  static constexpr std::uint32_t kOffset = 0x000;
  static constexpr std::string_view kName = "FP_CTRL";
  static constexpr std::uint32_t kEnable = 1u << 0;
  // A write to ENABLE needs KEY set.
  static constexpr std::uint32_t kKey = 1u << 1;
};

// Comparators 1, 2, ... at FP_COMP0, FP_COMP1, ...
struct FpComp {
  static constexpr std::string_view kName = "FP_COMP";
  static constexpr std::uint32_t offset(std::uint32_t comparator) { return 0x008 + 4 * (comparator - 1); }
  static constexpr std::uint32_t kEnable = 1u << 0;
  // Revision 0 matches word addresses of the code region and replaces one of
  // the word's halfwords with a breakpoint.
  static constexpr std::uint32_t kRev0Address = 0x1FFFFFFC;
  static constexpr std::uint32_t kRev0CodeLimit = 0x20000000;
  static constexpr std::uint32_t kReplaceLowerHalfword = 1u << 30;
  static constexpr std::uint32_t kReplaceUpperHalfword = 1u << 31;
};

// ---- data watchpoint and trace unit: comparators 1..4, every 16 bytes ----

inline constexpr std::uint32_t kDwtComparators = 4;

struct DwtComp {
  static constexpr std::string_view kName = "DWT_COMP";
  static constexpr std::uint32_t offset(std::uint32_t comparator) { return 0x020 + 0x10 * (comparator - 1); }
};

struct DwtMask {
  static constexpr std::string_view kName = "DWT_MASK";
  static constexpr std::uint32_t offset(std::uint32_t comparator) { return 0x024 + 0x10 * (comparator - 1); }
};

struct DwtFunction {
  static constexpr std::string_view kName = "DWT_FUNCTION";
  static constexpr std::uint32_t offset(std::uint32_t comparator) { return 0x028 + 0x10 * (comparator - 1); }
  // FUNCTION field values of a data watchpoint.
  static constexpr std::uint32_t kWatchRead = 5;
  static constexpr std::uint32_t kWatchWrite = 6;
  static constexpr std::uint32_t kWatchReadOrWrite = 7;
  static constexpr std::uint32_t kMatched = 1u << 24;

  std::uint32_t value = 0;
  constexpr bool matched() const { return (value & kMatched) != 0; }
};

}  // namespace kv::arm
