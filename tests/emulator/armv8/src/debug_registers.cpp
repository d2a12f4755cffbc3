// The external debug registers of one core: EDSCR, the DCC (and memory
// access mode), EDITR, the locks, reset catch and halting step, the
// breakpoint units and the identification.
#include "kvemu/armv8/armv8_core.h"
#include "kvemu/cortex_a/coresight_identification.h"
#include "shared_ram.h"
#include "v8_debug.h"

namespace kvemu::armv8 {
namespace {

// The caller has checked the range. With the units starting at 0x400 and 16 bytes apart, 0x418 is
// unit 1, and the remainder 8 selects its BCR.
std::uint32_t breakpoint_unit(std::uint32_t offset) { return (offset - v8::kBvr0) / v8::kBreakpointStride; }

std::uint32_t status_of(HaltReason reason) {
  switch (reason) {
    case HaltReason::breakpoint:
      return v8::kStatusBreakpoint;
    case HaltReason::halting_step:
      return v8::kStatusHaltingStep;
    case HaltReason::reset_catch:
      return v8::kStatusResetCatch;
    case HaltReason::hlt_instruction:
      return v8::kStatusHlt;
    case HaltReason::external_request:
    case HaltReason::none:
      break;
  }
  return v8::kStatusExternalRequest;
}

}  // namespace

// An error switches the mode off without touching the MA bit, so later DCC accesses act as plain
// ones until EDRCR.CSE clears ERR.
bool Armv8Core::memory_access_mode() const {
  return state_ == RunState::halted && (edscr_control_ & v8::kMa) != 0 && (sticky_ & v8::kErr) == 0;
}

// Reading is what moves a delayed instruction on. With a delay of 2, the first read leaves 1 and
// shows ITE clear; the second executes the instruction before the value is put together, so it
// shows ITE and any error at once. kNeverCompletes is not counted down.
std::uint32_t Armv8Core::edscr_value() {
  const bool halted = state_ == RunState::halted;
  if (halted && completion_wait_ != 0 && completion_wait_ != kNeverCompletes && --completion_wait_ == 0)
    execute(pending_opcode_);
  std::uint32_t value = edscr_control_ | sticky_ | el() << v8::kElShift;
  if (aarch64()) value |= 0xFu << v8::kRwShift;
  if (non_secure()) value |= v8::kNs;
  value |= halted ? status_of(halt_reason_) : v8::kStatusNonDebug;
  if (halted && completion_wait_ == 0) value |= v8::kIte;
  if (tx_full_) value |= v8::kTxFull;
  if (rx_full_) value |= v8::kRxFull;
  return value;
}

// Status bits in the value are dropped: edscr_value builds them afresh, and the sticky errors are
// cleared through EDRCR.
void Armv8Core::write_edscr(std::uint32_t value) { edscr_control_ = value & v8::kEdscrWritable; }

// Memory access mode: the read hands out the word loaded before and loads the next.
std::uint32_t Armv8Core::read_dtrtx() {
  // Copied first because the load overwrites dtr_tx_. With X0 at 0x1000, the read returns the old
  // word, fetches the one at 0x1000 and leaves X0 at 0x1004, so the first word of a block arrives
  // on the second read.
  const std::uint32_t value = dtr_tx_;
  tx_full_ = false;
  if (memory_access_mode()) memory_mode_load();
  return value;
}

void Armv8Core::write_dtrrx(std::uint32_t value) {
  if (memory_access_mode()) {
    dtr_rx_ = value;
    memory_mode_store();
    return;
  }
  // The earlier word is kept and the new one lost; the core must take the first before another is
  // sent.
  if (rx_full_) {
    sticky_ |= v8::kRxo;
    return;
  }
  dtr_rx_ = value;
  rx_full_ = true;
}

void Armv8Core::memory_mode_load() {
  const std::uint64_t address = reg(0);
  // The range is tested before the cast, which would fold a 64-bit address into the low 4 GiB. On
  // failure X0 keeps the failing address, so the place can be read back.
  if (address > 0xFFFFFFFFu || !ram_.load_word(static_cast<std::uint32_t>(address), dtr_tx_)) {
    sticky_ |= v8::kErr;
    return;
  }
  tx_full_ = true;
  set_reg(0, address + 4);
  ++counters_.memory_mode_loads;
}

void Armv8Core::memory_mode_store() {
  const std::uint64_t address = reg(0);
  if (address > 0xFFFFFFFFu || !ram_.store_word(static_cast<std::uint32_t>(address), dtr_rx_)) {
    sticky_ |= v8::kErr;
    return;
  }
  set_reg(0, address + 4);
  ++counters_.memory_mode_stores;
}

// An instruction written while the last one has not completed is lost (ITO).
void Armv8Core::write_itr(std::uint32_t value) {
  if (state_ != RunState::halted) return;
  if (completion_wait_ != 0) {
    sticky_ |= v8::kIto;
    return;
  }
  issue(value);
}

// The software lock leaves the OS lock alone: a debugger clears that first.
bool Armv8Core::writes_locked(std::uint32_t offset) const {
  // Both unlock registers are exempt, or a locked block could not be opened; they may be written
  // in either order.
  if (offset == v8::kLar || offset == v8::kOslar) return false;
  return software_locked_ || os_locked_;
}

// Reads ignore both locks, and some change state: EDSCR counts down a pending instruction, DTRTX
// empties the channel, and EDPRSR reports a reset once and then forgets it.
std::uint32_t Armv8Core::read_debug_register(std::uint32_t offset) {
  if (offset >= v8::kBvr0 && offset < v8::kBvr0 + bvr_.size() * v8::kBreakpointStride) {
    const std::uint32_t unit = breakpoint_unit(offset);
    switch (offset % v8::kBreakpointStride) {
      case 0:
        return static_cast<std::uint32_t>(bvr_[unit]);
      case 4:
        return static_cast<std::uint32_t>(bvr_[unit] >> 32);
      case 8:
        return bcr_[unit];
      default:
        return 0;
    }
  }
  if (cortex_a::is_identification(offset))
    return cortex_a::identification(offset, config_.cortex_a57 ? v8::kPartDebugA57 : v8::kPartDebugA53,
                                    cortex_a::kCidrCoreSight);
  switch (offset) {
    case v8::kEdesr:
      return edesr_;
    case v8::kEdecr:
      return edecr_;
    case v8::kDtrRx:
      return dtr_rx_;
    case v8::kEdscr:
      return edscr_value();
    case v8::kDtrTx:
      return read_dtrtx();
    case v8::kEdprsr: {
      std::uint32_t value = v8::kEdprsrPu;
      if (state_ == RunState::halted) value |= v8::kEdprsrHalted;
      if (os_locked_) value |= v8::kEdprsrOslk;
      if (in_reset_) value |= v8::kEdprsrR;
      if (sticky_reset_) value |= v8::kEdprsrSr;
      sticky_reset_ = false;
      return value;
    }
    // Six breakpoint units give 5 << 12, so 0x00305000 in all.
    case v8::kEddfr:
      // Breakpoints and watchpoints less one (four watchpoints, registers not modelled).
      return (static_cast<std::uint32_t>(bvr_.size()) - 1) << 12 | 3u << 20;
    case v8::kLsr:
      return v8::kLsrImplemented | (software_locked_ ? v8::kLsrLocked : 0u);
    default:
      return 0;
  }
}

void Armv8Core::write_debug_register(std::uint32_t offset, std::uint32_t value) {
  if (writes_locked(offset)) return;
  if (offset >= v8::kBvr0 && offset < v8::kBvr0 + bvr_.size() * v8::kBreakpointStride) {
    const std::uint32_t unit = breakpoint_unit(offset);
    std::uint64_t& bvr = bvr_[unit];
    switch (offset % v8::kBreakpointStride) {
      case 0:
        // Each half of the address is replaced on its own and the other kept. Bits 1:0 are
        // dropped, so 0x1003 is stored as 0x1000.
        bvr = (bvr & ~0xFFFFFFFFull) | (value & ~3u);
        return;
      case 4:
        bvr = (bvr & 0xFFFFFFFFull) | std::uint64_t{value} << 32;
        return;
      case 8:
        bcr_[unit] = value;
        return;
      default:
        return;
    }
  }
  switch (offset) {
    case v8::kLar:
      software_locked_ = value != v8::kLockKey;
      return;
    case v8::kOslar:
      os_locked_ = (value & v8::kOslarOslk) != 0;
      return;
    case v8::kEdesr:
      // Writing one clears: 0b110 with 0b010 written leaves 0b100.
      edesr_ &= ~value;
      return;
    case v8::kEdecr:
      edecr_ = value & v8::kEdecrWritable;
      return;
    case v8::kDtrRx:
      write_dtrrx(value);
      return;
    case v8::kDtrTx:
      // The high word of a 64-bit DCC transfer to the core.
      dtr_tx_ = value;
      return;
    case v8::kEditr:
      write_itr(value);
      return;
    case v8::kEdscr:
      write_edscr(value);
      return;
    case v8::kEdrcr:
      // Clears ERR, RXO and ITO together. After an ERR, issue ignores new instructions until this
      // is done.
      if ((value & v8::kEdrcrCse) != 0) sticky_ = 0;
      return;
    default:
      return;
  }
}

}  // namespace kvemu::armv8
