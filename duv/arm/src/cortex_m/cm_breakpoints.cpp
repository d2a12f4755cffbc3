// FPB breakpoint and DWT watchpoint comparators. Everything here only queues
// writes; they reach the core with the next flush. A request the hardware
// cannot take is refused with an error line rather than half programmed, so a
// breakpoint never looks set when it is not.
#include <bit>
#include <string>

#include "cm_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv {
namespace {

constexpr std::uint32_t kFpCtrl = 0x0;
constexpr std::uint32_t kFpComp1 = 0x8;
constexpr std::uint32_t kFpCtrlEnableWithKey = 3;
constexpr std::uint32_t kFpCompEnable = 1;
constexpr std::uint32_t kFpReplaceUpper = 0x80000000;
constexpr std::uint32_t kFpReplaceLower = 0x40000000;
constexpr std::uint32_t kFpRev0AddressMask = 0x1FFFFFFC;
constexpr std::uint32_t kFpRev0CodeLimit = 0x20000000;

constexpr std::uint32_t kDwtComparators = 4;
constexpr std::uint32_t kDwtComp1 = 0x20;
constexpr std::uint32_t kDwtMask1 = 0x24;
constexpr std::uint32_t kDwtFunction1 = 0x28;
constexpr std::uint32_t kDwtStride = 0x10;
constexpr std::uint32_t kDwtMatched = 1u << 24;

std::string hex(std::uint32_t value) { return std::string(add_hex_prefix(hex_long(value)).view()); }

bool breakpoint_comparator_exists(std::uint32_t n) {
  const std::int32_t count = current_core_settings().num_hw_breakpoints;
  return n >= 1 && count > 0 && n <= static_cast<std::uint32_t>(count);
}

std::uint32_t fp_comp_address(std::uint32_t n) {
  return current_core_settings().fpb_base + kFpComp1 + 4 * (n - 1);
}

std::uint32_t dwt_register(std::uint32_t first, std::uint32_t k) {
  return current_core_settings().dwt_base + first + kDwtStride * (k - 1);
}

// The FP_COMP value for `address`, or 0 when this FPB revision cannot break there.
std::uint32_t fp_comp_value(std::uint32_t address) {
  if ((address & 1) != 0) return 0;
  if (current_core_settings().fpb_revision == 1) return address | kFpCompEnable;
  if (address >= kFpRev0CodeLimit) return 0;
  const std::uint32_t replace = (address & 2) != 0 ? kFpReplaceUpper : kFpReplaceLower;
  return replace | (address & kFpRev0AddressMask) | kFpCompEnable;
}

std::uint32_t dwt_function_of(std::uint32_t access_kind) {
  switch (access_kind) {
    case 1:
      return 6;  // data write
    case 2:
      return 5;  // data read
    case 3:
      return 7;  // data read or write
    default:
      return 0;
  }
}

bool watchpoint_comparator_exists(std::uint32_t k) { return k >= 1 && k <= kDwtComparators; }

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
  CM_WRITE_DATA_LONG_QUEUED(current_core_settings().fpb_base + kFpCtrl, kFpCtrlEnableWithKey);
  CM_WRITE_DATA_LONG_QUEUED(fp_comp_address(comparator), value);
}

void CM_remove_hardware_breakpoint(std::uint32_t comparator) {
  DebugLogScope scope(cm_detail::routine_trace("CM_remove_hardware_breakpoint", {{comparator, 2}}));
  if (!breakpoint_comparator_exists(comparator)) {
    refuse("Error - hardware breakpoint comparator " + std::to_string(comparator) + " does not exist");
    return;
  }
  CM_WRITE_DATA_LONG_QUEUED(fp_comp_address(comparator), 0);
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
  if (start > end) {
    refuse("Error - watchpoint range " + hex(start) + ".." + hex(end) + " is empty");
    return;
  }
  // Length 0 is the whole address space (2^32 bytes).
  const std::uint32_t length = end - start + 1;
  const std::uint32_t mask = static_cast<std::uint32_t>(std::countr_zero(length));
  // The DWT matches an aligned power-of-two block; anything else would watch
  // other bytes than asked for, or miss some of them.
  const bool power_of_two = length == 0 || std::has_single_bit(length);
  const bool aligned = length == 0 || (start & (length - 1)) == 0;
  if (!power_of_two || !aligned) {
    refuse("Error - watchpoint range " + hex(start) + ".." + hex(end) +
           " is not a power-of-two length aligned to its size");
    return;
  }
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(kDwtComp1, comparator), start);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(kDwtMask1, comparator), mask);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(kDwtFunction1, comparator), function);
}

bool CM_remove_watchpoint(std::uint32_t comparator) {
  DebugLogScope scope(cm_detail::routine_trace("CM_remove_watchpoint", {{comparator, 2}}));
  if (!watchpoint_comparator_exists(comparator)) {
    refuse("Error - watchpoint comparator " + std::to_string(comparator) + " does not exist");
    return false;
  }
  const bool matched = (CM_read_data_long(dwt_register(kDwtFunction1, comparator)) & kDwtMatched) != 0;
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(kDwtComp1, comparator), 0);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(kDwtMask1, comparator), 0);
  CM_WRITE_DATA_LONG_QUEUED(dwt_register(kDwtFunction1, comparator), 0);
  cm_detail::log_result(matched);
  return matched;
}

}  // namespace kv
