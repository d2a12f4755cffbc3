// The ARMv8-A external debug interface and cross-trigger interface as the
// cluster model implements them: register offsets in each 4 KiB block, the
// EDSCR fields and STATUS values, EDECR/EDESR/EDRCR/EDPRSR bits, breakpoint
// control fields, the CTI's trigger outputs, the identification of the
// components, and the processor-state fields the debug state moves.
#pragma once

#include <cstdint>

namespace kvemu::armv8::v8 {

// External debug registers (offsets from the core's debug block).
inline constexpr std::uint32_t kEdesr = 0x020;
inline constexpr std::uint32_t kEdecr = 0x024;
inline constexpr std::uint32_t kDtrRx = 0x080;
inline constexpr std::uint32_t kEditr = 0x084;
inline constexpr std::uint32_t kEdscr = 0x088;
inline constexpr std::uint32_t kDtrTx = 0x08C;
inline constexpr std::uint32_t kEdrcr = 0x090;
inline constexpr std::uint32_t kOslar = 0x300;
inline constexpr std::uint32_t kEdprsr = 0x314;
inline constexpr std::uint32_t kBvr0 = 0x400;  // low word; the high word at +4
inline constexpr std::uint32_t kBcr0 = 0x408;
inline constexpr std::uint32_t kBreakpointStride = 0x10;
inline constexpr std::uint32_t kEddfr = 0xD28;
inline constexpr std::uint32_t kLar = 0xFB0;  // EDLAR, CTILAR
inline constexpr std::uint32_t kLsr = 0xFB4;  // EDLSR, CTILSR

// EDSCR.
inline constexpr std::uint32_t kStatusMask = 0x3F;
inline constexpr std::uint32_t kErr = 1u << 6;
inline constexpr unsigned kElShift = 8;
inline constexpr unsigned kRwShift = 10;
inline constexpr std::uint32_t kHde = 1u << 14;
inline constexpr std::uint32_t kNs = 1u << 18;
inline constexpr std::uint32_t kMa = 1u << 20;
inline constexpr std::uint32_t kIte = 1u << 24;
inline constexpr std::uint32_t kTxu = 1u << 26;
inline constexpr std::uint32_t kRxo = 1u << 27;
inline constexpr std::uint32_t kIto = 1u << 28;
inline constexpr std::uint32_t kTxFull = 1u << 29;
inline constexpr std::uint32_t kRxFull = 1u << 30;
// HDE, MA, TDA and INTdis: what a debugger writes.
inline constexpr std::uint32_t kEdscrWritable = kHde | kMa | (1u << 21) | (3u << 22);
inline constexpr std::uint32_t kStickyErrors = kErr | kTxu | kRxo | kIto;

// EDSCR.STATUS.
inline constexpr std::uint32_t kStatusRestarting = 0x01;
inline constexpr std::uint32_t kStatusNonDebug = 0x02;
inline constexpr std::uint32_t kStatusBreakpoint = 0x07;
inline constexpr std::uint32_t kStatusExternalRequest = 0x13;
inline constexpr std::uint32_t kStatusHaltingStep = 0x1B;
inline constexpr std::uint32_t kStatusResetCatch = 0x27;
inline constexpr std::uint32_t kStatusHlt = 0x2F;

// EDECR, EDESR (write 1 to clear), EDRCR, EDPRSR, OSLAR, the lock status.
inline constexpr std::uint32_t kEdecrOsuce = 1u << 0;
inline constexpr std::uint32_t kEdecrRce = 1u << 1;
inline constexpr std::uint32_t kEdecrSs = 1u << 2;
inline constexpr std::uint32_t kEdecrWritable = kEdecrOsuce | kEdecrRce | kEdecrSs;
inline constexpr std::uint32_t kEdesrSs = 1u << 2;
inline constexpr std::uint32_t kEdesrRc = 1u << 1;
inline constexpr std::uint32_t kEdrcrCse = 1u << 2;
inline constexpr std::uint32_t kEdprsrPu = 1u << 0;
inline constexpr std::uint32_t kEdprsrR = 1u << 2;
inline constexpr std::uint32_t kEdprsrSr = 1u << 3;
inline constexpr std::uint32_t kEdprsrHalted = 1u << 4;
inline constexpr std::uint32_t kEdprsrOslk = 1u << 5;
inline constexpr std::uint32_t kOslarOslk = 1u << 0;
inline constexpr std::uint32_t kLockKey = 0xC5ACCE55;
inline constexpr std::uint32_t kLsrImplemented = 1u << 0;
inline constexpr std::uint32_t kLsrLocked = 1u << 1;

// DBGBCR: enable, byte-address select, breakpoint type (0: unlinked address match).
inline constexpr std::uint32_t kBcrEnable = 1u << 0;
inline constexpr unsigned kBasShift = 5;
inline constexpr unsigned kBtShift = 20;

// CTI (offsets from the CTI block).
inline constexpr std::uint32_t kCtiControl = 0x000;
inline constexpr std::uint32_t kCtiIntAck = 0x010;
inline constexpr std::uint32_t kCtiAppSet = 0x014;
inline constexpr std::uint32_t kCtiAppClear = 0x018;
inline constexpr std::uint32_t kCtiAppPulse = 0x01C;
inline constexpr std::uint32_t kCtiInEn0 = 0x020;
inline constexpr std::uint32_t kCtiOutEn0 = 0x0A0;
inline constexpr std::uint32_t kCtiTrigOutStatus = 0x134;
inline constexpr std::uint32_t kCtiChInStatus = 0x138;
inline constexpr std::uint32_t kCtiGate = 0x140;
inline constexpr unsigned kCtiTriggers = 8;
inline constexpr unsigned kCtiChannels = 4;
inline constexpr std::uint32_t kCtiChannelMask = (1u << kCtiChannels) - 1;
inline constexpr std::uint32_t kCtiGlben = 1u << 0;
// Trigger outputs to the core: the debug request (held until acknowledged)
// and the restart request (an event).
inline constexpr unsigned kTriggerDebugRequest = 0;
inline constexpr unsigned kTriggerRestart = 1;

// Identification: the debug components of a Cortex-A53 and a Cortex-A57, a
// CoreSight CTI, the cluster's ROM table.
inline constexpr std::uint32_t kPartDebugA53 = 0xD03;
inline constexpr std::uint32_t kPartDebugA57 = 0xD07;
inline constexpr std::uint32_t kPartCti = 0x9A8;
inline constexpr std::uint32_t kPartRomTable = 0x4A1;

// Processor state: AArch64 PSTATE as DSPSR_EL0/SPSR_ELx hold it, AArch32 CPSR.
inline constexpr std::uint32_t kPsrNzcv = 0xF0000000;
inline constexpr std::uint32_t kPsrDaif = 0x3C0;
inline constexpr std::uint32_t kPsrT = 1u << 5;
inline constexpr std::uint32_t kPsrIt = 0x0600FC00;  // AArch32 ITSTATE
inline constexpr std::uint32_t kPsrNrw = 1u << 4;  // AArch64 view: the state is AArch32
inline constexpr std::uint32_t kPsrModeMask = 0x1F;
inline constexpr unsigned kPsrElShift = 2;  // AArch64 M[3:2]
inline constexpr std::uint32_t kPsrSpSel = 1u << 0;
// AArch32 modes.
inline constexpr std::uint32_t kModeUsr = 0x10;
inline constexpr std::uint32_t kModeSvc = 0x13;
inline constexpr std::uint32_t kModeMon = 0x16;
inline constexpr std::uint32_t kModeHyp = 0x1A;
// SCR(_EL3).NS, SCTLR(_ELx).M.
inline constexpr std::uint64_t kScrNs = 1u << 0;
inline constexpr std::uint64_t kSctlrM = 1u << 0;

}  // namespace kvemu::armv8::v8
