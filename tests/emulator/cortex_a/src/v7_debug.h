// The ARMv7 debug architecture as the model implements it: register offsets
// in the 4 KiB debug block, the DBGDSCR fields, DBGDRCR requests, the
// breakpoint control fields and the identification values of the core's
// debug component and of the ROM table.
#pragma once

#include <cstdint>

namespace kvemu::cortex_a::v7 {

// Register offsets.
inline constexpr std::uint32_t kDidr = 0x000;
inline constexpr std::uint32_t kVcr = 0x01C;
inline constexpr std::uint32_t kDtrRx = 0x080;
inline constexpr std::uint32_t kItr = 0x084;
inline constexpr std::uint32_t kDscr = 0x088;
inline constexpr std::uint32_t kDtrTx = 0x08C;
inline constexpr std::uint32_t kDrcr = 0x090;
inline constexpr std::uint32_t kBvr0 = 0x100;
inline constexpr std::uint32_t kBcr0 = 0x140;
inline constexpr std::uint32_t kWvr0 = 0x180;
inline constexpr std::uint32_t kWcr0 = 0x1C0;
inline constexpr std::uint32_t kOslar = 0x300;
inline constexpr std::uint32_t kOslsr = 0x304;
inline constexpr std::uint32_t kPrsr = 0x314;

// DBGDSCR.
inline constexpr std::uint32_t kHalted = 1u << 0;
inline constexpr std::uint32_t kRestarted = 1u << 1;
inline constexpr unsigned kMoeShift = 2;
inline constexpr std::uint32_t kSdAbort = 1u << 6;
inline constexpr std::uint32_t kAdAbort = 1u << 7;
inline constexpr std::uint32_t kUndefined = 1u << 8;
inline constexpr std::uint32_t kStickyExceptions = kSdAbort | kAdAbort | kUndefined;
inline constexpr std::uint32_t kItrEn = 1u << 13;
inline constexpr std::uint32_t kHdbgEn = 1u << 14;
inline constexpr unsigned kExtDccShift = 20;
inline constexpr std::uint32_t kExtDccMask = 3u << kExtDccShift;
inline constexpr std::uint32_t kExtDccFast = 2u;
inline constexpr std::uint32_t kInstrComplete = 1u << 24;
inline constexpr std::uint32_t kTxFullLatched = 1u << 26;
inline constexpr std::uint32_t kRxFullLatched = 1u << 27;
inline constexpr std::uint32_t kTxFull = 1u << 29;
inline constexpr std::uint32_t kRxFull = 1u << 30;
// INTdis, UDCCdis, ITRen, HDBGen, MDBGen, ADAdiscard, ExtDCCmode.
inline constexpr std::uint32_t kDscrWritable = (0x1Fu << 11) | (1u << 19) | kExtDccMask;

// Method of debug entry.
inline constexpr std::uint32_t kMoeHaltRequest = 0x0;
inline constexpr std::uint32_t kMoeBreakpoint = 0x1;
inline constexpr std::uint32_t kMoeBkpt = 0x3;
inline constexpr std::uint32_t kMoeVectorCatch = 0x5;

// DBGDRCR.
inline constexpr std::uint32_t kHaltRequest = 1u << 0;
inline constexpr std::uint32_t kRestartRequest = 1u << 1;
inline constexpr std::uint32_t kClearSticky = 1u << 2;

// DBGVCR.
inline constexpr std::uint32_t kVectorCatchReset = 1u << 0;

// DBGBCR: enable, byte-address select, breakpoint type (bits 22..20).
inline constexpr std::uint32_t kBcrEnable = 1u << 0;
inline constexpr unsigned kBasShift = 5;
inline constexpr unsigned kTypeShift = 20;
inline constexpr std::uint32_t kTypeAddressMatch = 0x0;
inline constexpr std::uint32_t kTypeAddressMismatch = 0x4;

// OS lock.
inline constexpr std::uint32_t kOsLockKey = 0xC5ACCE55;
inline constexpr std::uint32_t kOslsrLocked = 1u << 1;
inline constexpr std::uint32_t kOslsrV71 = 1u << 3;

// Processor state after a reset: Supervisor mode, A, I and F masked, ARM state.
inline constexpr std::uint32_t kResetCpsr = 0x1D3;
inline constexpr std::uint32_t kCpsrT = 1u << 5;
inline constexpr std::uint32_t kCpsrIt = 0x0600FC00;  // ITSTATE

// CoreSight identification: a Cortex-A7 debug component (part 0xC07) and a
// ROM table, both from ARM (JEP106 0x3B, continuation 4).
inline constexpr std::uint32_t kDebugPartNumber = 0xC07;
inline constexpr std::uint32_t kRomTablePartNumber = 0x4A1;

}  // namespace kvemu::cortex_a::v7
