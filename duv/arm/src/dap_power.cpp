// Sticky errors, debug power-up, power-down and debug reset.
#include "core_state.h"
#include "dap_state.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "replay_points.h"

namespace kv::arm {

using arm_detail::dap_state;

namespace {

constexpr int kPowerUpTries = 3;
constexpr int kDebugResetPolls = 11;
constexpr std::uint32_t kDebugResetClearMask = 0x040000F2;

// A write to CTRL/STAT replaces the whole register, so the power-up request has to be repeated
// while debug is powered. Without it, clearing the sticky flags would also withdraw debug power.
std::uint32_t ctrl_stat_clear_value() {
  return dap_state().debug_powered ? kCdbgPwrUpReq | kStickyClearMask : kStickyClearMask;
}

}  // namespace

// Queues the check without flushing and returns the index of the entry that carries
// kFlagStickyCheck; for corvu2 it queues nothing and returns 0.
std::int32_t queue_sticky_error_check() {
  const arm_core_type type = current_core_settings().core_type;
  if (type == corvu2) return 0;
  const arm_detail::ReplayGroup group(arm_detail::ReplaySetup{});
  std::int32_t flagged = 0;
  if (dap_is_swd()) {
    if (type == cortex_M3 || type == cortex_M4 || type == cortex_M7) queue_swd_entry(0xBC, 0, 0);
    flagged = queue_swd_entry(0x8C, 0, kFlagStickyCheck);
    // ABORT comes after the flagged read, so that read still captures the flags this write clears.
    queue_swd_transfer(swd_dp_write, kDpAbort >> 2, kAbortClearAll);
  } else {
    queue_jtag_ir_shift(kJtagDpacc);
    arm_detail::queue_dap_scan_flagged(true, kDpCtrlStat >> 2, 0, 0);
    // The second scan returns the first one's CTRL/STAT; its first data entry is two before its last.
    flagged = arm_detail::queue_dap_scan_flagged(true, kDpCtrlStat >> 2, 0, kFlagStickyCheck) - 2;
  }
  write_dp_register(kDpCtrlStat, ctrl_stat_clear_value());
  return flagged;
}

bool check_debug_module_powered_on() {
  DebugLogScope scope("check_debug_module_powered_on");
  for (int attempt = 0; attempt < kPowerUpTries; ++attempt) {
    const std::uint32_t ctrl_stat = read_dp_register(kDpCtrlStat);
    // An all-ones word has the acknowledge bit set too, so it must be ruled out before that bit is
    // believed.
    if (ctrl_stat != 0xFFFFFFFF && !swd_protocol_error()) {
      if (ctrl_stat & kCdbgPwrUpAck) {
        dap_state().debug_powered = true;
        break;
      }
      dap_state().debug_powered = false;
      write_status_line("Error - CDBGPWRUPACK did not set - debug is not active");
    } else {
      dap_state().debug_powered = false;
      write_status_line("Communications error - Check power/connections");
    }
  }
  debug_log(dap_state().debug_powered ? "RESULT = TRUE" : "RESULT = FALSE");
  return dap_state().debug_powered;
}

// The power-up write is still queued when the check starts; the check's first read flushes it. The
// sticky check has to follow, because its clear value keeps the power request only once
// debug_powered is true.
bool request_debug_power_up() {
  RESET_JTAG_STATE_MACHINE_QUEUED();
  write_dp_register(kDpCtrlStat, kCdbgPwrUpReq);
  if (!check_debug_module_powered_on()) return false;
  queue_sticky_error_check();
  dap_state().debug_mode_off = false;
  return true;
}

void note_debug_enabled() {
  current_core_settings().debug_enabled = true;
  dap_state().debug_mode_off = false;
}

void request_debug_mode_off() {
  RESET_JTAG_STATE_MACHINE_QUEUED();
  write_dp_register(kDpCtrlStat, 0);
  // No read follows the write of 0, so it needs this flush to reach the target before the state is
  // marked as off.
  flush_queue(kDecodeAll);
  dap_state().debug_powered = false;
  invalidate_core_debug_state();
  dap_state().debug_mode_off = true;
}

bool request_debug_mode_reset() {
  const std::uint32_t v = read_dp_register(kDpCtrlStat);
  write_dp_register(kDpCtrlStat, v | kCdbgRstReq);
  bool acknowledged = false;
  for (int poll = 0; poll < kDebugResetPolls && !acknowledged; ++poll)
    acknowledged = (read_dp_register(kDpCtrlStat) & kCdbgRstAck) != 0;
  // Queued on both outcomes and built from v, the value read before the reset request was added.
  write_dp_register(kDpCtrlStat, v & ~kDebugResetClearMask);
  // Without the acknowledge the debug logic was not reset; callers must know.
  if (!acknowledged) write_status_line("Error - CDBGRSTACK did not set - debug reset failed");
  return acknowledged;
}

}  // namespace kv::arm
