// FPB breakpoint and DWT watchpoint comparators. Everything here only queues
// writes; they reach the core with the next flush. A request the hardware
// cannot take is refused with an error line rather than half programmed, so a
// breakpoint never looks set when it is not.
#include <bit>
#include <string>

#include "cm_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/debug_registers.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::arm {
namespace {

std::string hex(std::uint32_t value) { return std::string(add_hex_prefix(hex_long(value)).view()); }

// Comparators are numbered from 1. The count is signed, and testing it for above zero first keeps
// a negative count from turning into a huge unsigned limit.
bool breakpoint_comparator_exists(std::uint32_t n) {
  const std::int32_t count = current_core_settings().num_hw_breakpoints;
  return n >= 1 && count > 0 && n <= static_cast<std::uint32_t>(count);
}

std::uint32_t fpb_register(std::uint32_t offset) { return current_core_settings().fpb_base + offset; }
std::uint32_t dwt_register(std::uint32_t offset) { return current_core_settings().dwt_base + offset; }

// The FP_COMP value for `address`, or 0 when this FPB revision cannot break there.
std::uint32_t fp_comp_value(std::uint32_t address) {
  // Bit 0 of a comparator is its enable bit, not address. Callers must strip the Thumb bit from a
  // code pointer first, as user_reset_entry() does.
  if ((address & 1) != 0) return 0;
  // Revision 1 compares the whole halfword address at any location: 0x08001234 becomes 0x08001235
  // with the enable bit added.
  if (current_core_settings().fpb_revision == 1) return address | FpComp::kEnable;
  if (address >= FpComp::kRev0CodeLimit) return 0;
  // The older comparator matches a word, and the replace field picks the halfword in it. For
  // 0x1002 bit 1 is set, so the word at 0x1000 is matched with the upper halfword selected.
  const std::uint32_t replace =
      (address & 2) != 0 ? FpComp::kReplaceUpperHalfword : FpComp::kReplaceLowerHalfword;
  return replace | (address & FpComp::kRev0Address) | FpComp::kEnable;
}

// Kinds 1, 2 and 3 are write, read and either. A result of 0 marks an invalid kind, which
// CM_set_watchpoint() refuses before it queues anything.
std::uint32_t dwt_function_of(std::uint32_t access_kind) {
  switch (access_kind) {
    case 1:
      return DwtFunction::kWatchWrite;
    case 2:
      return DwtFunction::kWatchRead;
    case 3:
      return DwtFunction::kWatchReadOrWrite;
    default:
      return 0;
  }
}

bool watchpoint_comparator_exists(std::uint32_t k) { return k >= 1 && k <= kDwtComparators; }

// Refusals go to both the trace log and the host, because the set and remove breakpoint calls
// return nothing that could tell their caller.
void refuse(const std::string& text) {
  debug_log(text);
  host_error_writeln(text);
}

}  // namespace

void CM_set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) {
  DebugLogScope scope(
      cm_detail::routine_trace("CM_set_hardware_breakpoint", {{address, 8}, {comparator, 2}}));
  if (!breakpoint_comparator_exists(comparator)) {
    refuse("Error - hardware breakpoint comparator " + std::to_string(comparator) + " does not exist");
    return;
  }
  const std::uint32_t value = fp_comp_value(address);
  if (value == 0) {
    refuse("Error - a hardware breakpoint cannot be set at " + hex(address));
    return;
  }
  // FP_CTRL ignores a write without its key bit. The unit is enabled with each breakpoint set, so
  // no earlier setup call is needed.
  CM_WRITE_DATA_LONG_QUEUED(fpb_register(FpCtrl::kOffset), FpCtrl::kKey | FpCtrl::kEnable);
  CM_WRITE_DATA_LONG_QUEUED(fpb_register(FpComp::offset(comparator)), value);
}

void CM_remove_hardware_breakpoint(std::uint32_t comparator) {
  DebugLogScope scope(cm_detail::routine_trace("CM_remove_hardware_breakpoint", {{comparator, 2}}));
  if (!breakpoint_comparator_exists(comparator)) {
    refuse("Error - hardware breakpoint comparator " + std::to_string(comparator) + " does not exist");
    return;
  }
  // Zero clears the enable bit of this comparator only. The unit itself stays on, so other
  // breakpoints keep working.
  CM_WRITE_DATA_LONG_QUEUED(fpb_register(FpComp::offset(comparator)), 0);
}

void CM_set_watchpoint(std::uint32_t start, std::uint32_t end, std::uint32_t access_kind,
                       std::uint32_t comparator) {
  DebugLogScope scope(cm_detail::routine_trace("CM_set_watchpoint",
                                               {{start, 8}, {end, 8}, {access_kind, 2}, {comparator, 2}}));
  if (!watchpoint_comparator_exists(comparator)) {
    refuse("Error - watchpoint comparator " + std::to_string(comparator) + " does not exist");
    return;
  }
  const std::uint32_t function = dwt_function_of(access_kind);
  if (function == 0) {
    refuse("Error - watchpoint access kind " + std::to_string(access_kind) + " is not valid");
    return;
  }
  // Tested before the subtraction below, which would wrap for a reversed range and could yield a
  // length that looks valid. The end address is inclusive, so start equal to end watches one byte.
  if (start > end) {
    refuse("Error - watchpoint range " + hex(start) + ".." + hex(end) + " is empty");
    return;
  }
  // Length 0 is the whole address space (2^32 bytes).
  const std::uint32_t length = end - start + 1;
  // The mask is the number of low address bits the comparator ignores: 0x20000000 to 0x2000000F
  // has length 16 and gives mask 4.
  const std::uint32_t mask = static_cast<std::uint32_t>(std::countr_zero(length));
  // The DWT matches an aligned power-of-two block; anything else would watch
  // other bytes than asked for, or miss some of them.
  const bool power_of_two = length == 0 || std::has_single_bit(length);
  // A power-of-two length is not enough: 0x20000004 to 0x2000000B is 8 bytes long, but start & 7
  // is 4, so the range straddles two blocks and is refused.
  const bool aligned = length == 0 || (start & (length - 1)) == 0;
  if (!power_of_two || !aligned) {
    refuse("Error - watchpoint range " + hex(start) + ".." + hex(end) +
           " is not a power-of-two length aligned to its size");
    return;
  }
  // The function register is what arms the comparator, so it is written last, once address and
  // mask are in place.
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(DwtComp::offset(comparator)), start);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(DwtMask::offset(comparator)), mask);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(DwtFunction::offset(comparator)), function);
}

// The result tells whether the watchpoint had matched, not whether the removal worked. False is
// also returned for a comparator that does not exist.
bool CM_remove_watchpoint(std::uint32_t comparator) {
  DebugLogScope scope(cm_detail::routine_trace("CM_remove_watchpoint", {{comparator, 2}}));
  if (!watchpoint_comparator_exists(comparator)) {
    refuse("Error - watchpoint comparator " + std::to_string(comparator) + " does not exist");
    return false;
  }
  // The match flag must be read before the function register is cleared, and reading that register
  // also resets the flag, so a second read would miss the hit. Unlike the writes, this needs an
  // answer from the target.
  const bool matched =
      DwtFunction{CM_read_data_long(dwt_register(DwtFunction::offset(comparator)))}.matched();
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(DwtComp::offset(comparator)), 0);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(DwtMask::offset(comparator)), 0);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(DwtFunction::offset(comparator)), 0);
  cm_detail::log_result(matched);
  return matched;
}

}  // namespace kv::arm
