// Four breakpoints and four watchpoints, set by instruction scans that take
// the address from the address register. The core's only clear instruction
// clears both comparators of a number, so removing one of them sets the
// other again when the debugger still has it set.
#include "kv/arm/dap_access.h"
#include "kv/arm/vector_core.h"
#include "kv/current_core.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "vc_internal.h"

namespace kv::arm {

using namespace vc_detail;

namespace {

// Each number has its own instruction codes, 4 apart for breakpoints and 16 apart for watchpoints.
// Number 2 is set with 40, cleared with 42, and watched with 160 for reads or 161 for writes.
constexpr std::uint32_t kFirstSetBreakpoint = 32;
constexpr std::uint32_t kFirstClearBreakpoint = 34;
constexpr std::uint32_t kFirstReadWatchpoint = 128;
constexpr std::uint32_t kAccessWrite = 1;
constexpr std::uint32_t kAccessRead = 2;

// The record belongs to the core that is current at the call, so the core must not be switched
// between arming a comparator and recording it.
Comparators& comparators() { return vc_state().comparators.at(arm_current_core()); }

void load_address(std::uint32_t address) {
  ir(kIrAddress);
  jtag_ap_shift_dr(32, address);
}

// The address goes first because the set instruction takes whatever the address register holds.
// Nothing is recorded here, which lets the remove functions use this to set a comparator again
// from its record.
void arm_breakpoint(std::uint32_t address, std::uint32_t number) {
  load_address(address);
  ir(kFirstSetBreakpoint + 4 * number);
}

void arm_watchpoint(const Watchpoint& watchpoint, std::uint32_t number) {
  load_address(watchpoint.address);
  ir(kFirstReadWatchpoint + 16 * number + (watchpoint.access_kind == kAccessWrite ? 1 : 0));
}

}  // namespace

void CORVU_SET_BREAKPOINT(std::uint32_t address, std::uint32_t number) {
  // Numbers 0 to 3 exist; a higher one is dropped without a message, unlike in the functions
  // below.
  if (number >= kComparators) return;
  DebugLogScope trace("DARIVEZE: CORVU_SET_BREAKPOINT(breaknum " + hex_text(number, 2) + " at $" +
                      hex_text(address, 8));
  arm_breakpoint(address, number);
  comparators().breakpoints[number] = address;
}

// Clears the hardware only and leaves the record alone. The two functions at the end bring record
// and core back in line, so calling this directly leaves both comparators recorded as set.
bool CORVU_REMOVE_BREAKPOINT(std::uint32_t number) {
  if (number >= kComparators) {
    report_error("Error: breaknum out of bounds");
    return false;
  }
  DebugLogScope trace("DARIVEZE: CORVU_REMOVE_BREAKPOINT(breaknum " + hex_text(number, 2));
  ir(kFirstClearBreakpoint + 4 * number);
  return true;
}

void CORVU_SET_WATCHPOINT(std::uint32_t address, std::uint32_t access_kind, std::uint32_t number) {
  if (number >= kComparators) {
    report_error("Error: breaknum out of bounds");
    return;
  }
  // Exactly one kind is accepted; 3, both bits together, is refused before any scan is made.
  if (access_kind != kAccessWrite && access_kind != kAccessRead) {
    report_error("Error: brkpt_type invalid");
    return;
  }
  DebugLogScope trace("DARIVEZE: CORVU_SET_WATCHPOINT(breaknum " + hex_text(number, 2) + " at $" +
                      hex_text(address, 8));
  const Watchpoint watchpoint{address, access_kind};
  arm_watchpoint(watchpoint, number);
  comparators().watchpoints[number] = watchpoint;
}

void corvu_remove_hardware_breakpoint(std::uint32_t number) {
  if (!CORVU_REMOVE_BREAKPOINT(number)) return;
  Comparators& c = comparators();
  c.breakpoints[number].reset();
  // The watchpoint of this number went with the clear, so it is armed again from its record. Until
  // then it does not trigger.
  if (c.watchpoints[number]) arm_watchpoint(*c.watchpoints[number], number);
}

// False means only that the number was out of range; removing a watchpoint that was never set
// still clears and returns true.
bool corvu_remove_watchpoint(std::uint32_t number) {
  if (!CORVU_REMOVE_BREAKPOINT(number)) return false;
  Comparators& c = comparators();
  c.watchpoints[number].reset();
  if (c.breakpoints[number]) arm_breakpoint(*c.breakpoints[number], number);
  return true;
}

}  // namespace kv::arm
