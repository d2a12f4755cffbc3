// Operations over all cores, breakpoint address rules and the waits for a
// halt that the debug engine's run commands use.
#include <algorithm>

#include "dispatch_state.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/time_base.h"
#include "kv/transport/paradrv.h"

using kv::transport::open_port_state;

namespace kv::arm {

using arm_detail::dispatch_state;

namespace {

std::uint32_t core_count() {
  // Cores are numbered from 1, and the loops include this value. A setting of 0 or less still
  // gives one core, and a too large one is cut to kMaxCores.
  return static_cast<std::uint32_t>(
      std::clamp<std::int32_t>(arm_device_settings().numcores, 1, static_cast<std::int32_t>(kMaxCores)));
}

bool several_cores() { return arm_device_settings().numcores >= 2; }

bool key_or_abort_pending() {
  if (key_pressed()) return true;
  // The hook is optional, so it is tested before the call; without one, only a key can interrupt a
  // wait.
  const auto& abort_requested = dispatch_state().hooks.abort_requested;
  return abort_requested && abort_requested();
}

void clear_waiting_flag() {
  const auto& clear = dispatch_state().hooks.clear_waiting_flag;
  if (clear) clear();
}

}  // namespace

bool arm_halt() {
  if (!several_cores()) return arm_go_to_background();
  const ScopedCurrentCore keep;
  return arm_go_to_background();
}

void arm_step_all_cores() {
  if (!several_cores()) {
    arm_single_step();
    return;
  }
  // The guard is declared ahead of the loop so that it spans every select_core call below.
  const ScopedCurrentCore keep;
  for (std::uint32_t core = 1; core <= core_count(); ++core) {
    select_core(static_cast<std::uint8_t>(core));
    arm_single_step();
  }
}

void arm_resume_all_cores() {
  if (!several_cores()) {
    arm_resume();
    return;
  }
  const ScopedCurrentCore keep;
  for (std::uint32_t core = 1; core <= core_count(); ++core) {
    select_core(static_cast<std::uint8_t>(core));
    arm_resume();
  }
}

bool arm_is_hw_breakpoint_address(std::uint32_t address) {
  switch (current_core_settings().core_type) {
    case cortex_M0plus:
    case cortex_M3:
    case cortex_M4:
    case cortex_M0:
      // For these cores the comparators serve the code region alone, so 0x1FFFFFFF qualifies and
      // 0x20000000, where SRAM begins, does not.
      return address < 0x20000000;
    case cortex_M7:
    case cortex_A:
    case cortex_A57:
    case cortex_A53:
    case corvu2:
      return true;
    case core_unknown:
      break;
  }
  return false;
}

std::uint32_t arm_get_access_alignment(std::uint32_t size) {
  // Accesses of 1 and 2 bytes also report an alignment of 4; any other size gives 0.
  return (size == 1 || size == 2 || size == 4) ? 4 : 0;
}

void arm_run_and_time_until_freeze() {
  arm_resume();
  // The clock is read once the resume has returned and again after the loop ends, so the interval
  // includes the delay of the last poll. A key or an abort ends it as well, so a stop time does
  // not prove that the target halted.
  dispatch_state().timed_run_start = static_cast<std::uint64_t>(get_time_microseconds());
  while (!key_or_abort_pending() && !arm_is_target_frozen()) {
  }
  dispatch_state().timed_run_stop = static_cast<std::uint64_t>(get_time_microseconds());
}

std::uint64_t arm_timed_run_start() { return dispatch_state().timed_run_start; }
std::uint64_t arm_timed_run_stop() { return dispatch_state().timed_run_stop; }

void WAIT_FOR_FREEZE_OR_KEY() {
  // The key and abort tests come first, so a pending one ends the wait without another query to
  // the target.
  while (!key_or_abort_pending() && !arm_is_target_frozen()) {
  }
}

// The status-register read on each pass keeps a cable's signal lines sampled.
void WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL() {
  const std::uint32_t status_register = open_port_state().port_base_address + 1;
  for (;;) {
    // The read precedes the exit test, so the lines are sampled at least once even when the target
    // is already frozen.
    read_port_register(status_register);
    if (key_or_abort_pending() || arm_is_target_frozen()) break;
  }
  clear_waiting_flag();
}

void SERIAL_WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL() { clear_waiting_flag(); }

}  // namespace kv::arm
