// The run-control exports: halt, resume, step, reset and the running test of
// the current core. A resume returns at once; the stop is completed when the
// host next asks for the target state (target_state_exports.cpp).
#include <string>

#include "export_table.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/breakpoints.h"
#include "kv/command/run_commands.h"
#include "kv/command/runner.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/engine/target_state.h"
#include "kv/probe/probe_protocol.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace {

using kv::debugcore::byte_of;
using kv::debugcore::kFalse;
using kv::engine::guarded;

constexpr const char* kHaltedText = "Target has halted.";

kv::arm::processor_state processor_state() { return kv::arm::current_core_runtime().processor_state; }

bool core_running() { return processor_state() == kv::arm::Running; }

// Running or one of the low-power states.
bool core_running_or_sleeping() {
  const kv::arm::processor_state state = processor_state();
  return state >= kv::arm::Running && state <= kv::arm::VLLSx_Exit;
}

void report_halted() { kv::engine::push_target_state(kv::engine::tgt_Halted, kHaltedText); }

bool halt_target() {
  if (!kv::engine::target_answers()) {
    kv::engine::set_cache_lines_valid(false);
    return false;
  }
  const bool was_running = core_running();
  const bool halted = kv::arm::arm_halt();
  if (was_running) {
    kv::command::process_stop();
    kv::engine::set_run_in_progress(false);
  }
  if (halted) report_halted();
  kv::engine::set_cache_lines_valid(false);
  return halted && kv::probe::hs_error_good();
}

// TRUE when the core was started (or stopped again at once) over a link that held.
bool resume_target() {
  if (core_running() || !kv::engine::target_answers() || core_running()) return false;
  if (!kv::command::confirm_incomplete_breakpoints()) return false;
  kv::engine::push_target_state(kv::engine::tgt_Running, "");
  kv::command::resume_current_core();
  if (processor_state() == kv::arm::Halted) {
    kv::command::process_stop();
    report_halted();
  }
  return kv::probe::hs_error_good();
}

// TRUE only when the step halted the core again.
bool step_target() {
  if (core_running() || !kv::engine::target_answers() || core_running()) return false;
  const bool logging = kv::debug_log_active();
  if (logging) {
    kv::debug_log("STEPSTART");
    kv::start_stopwatch();
  }
  kv::command::execute_command_line("_ST");
  if (logging) kv::debug_log("STEPEND" + std::string(kv::stopwatch_elapsed_text().view()));
  return kv::command::last_step_completed() && processor_state() == kv::arm::Halted;
}

// TRUE when the probe link held and the core answered after the reset.
// Without a session there is no probe to reset.
bool reset_target() {
  if (!kv::engine::session_open()) return false;
  const bool was_running = core_running();
  kv::command::execute_command_line("_RESET");
  if (was_running) {
    kv::command::process_stop();
    report_halted();
  }
  return kv::probe::HS_ERROR() != 0 && processor_state() != kv::arm::NotConnected;
}

// Two polls in a row must see the core halted before its stop is taken.
bool target_is_running() {
  if (core_running_or_sleeping() && kv::arm::arm_is_target_frozen() && kv::arm::arm_is_target_frozen()) {
    kv::command::process_stop();
    kv::engine::set_run_in_progress(false);
    report_halted();
  }
  return core_running_or_sleeping();
}

}  // namespace

KV_EXPORT std::uint8_t target_halt() {
  return guarded(
      "target_halt", kFalse, [] { return byte_of(halt_target()); },
      [] { kv::engine::set_cache_lines_valid(false); });
}

KV_EXPORT std::uint8_t target_resume() {
  return guarded("target_resume", kFalse, [] { return byte_of(resume_target()); });
}

KV_EXPORT std::uint8_t target_step() {
  return guarded("target_step", kFalse, [] { return byte_of(step_target()); });
}

KV_EXPORT std::uint8_t target_reset() {
  return guarded("target_reset", kFalse, [] { return byte_of(reset_target()); });
}

KV_EXPORT std::uint8_t target_running() {
  return guarded("target_running", kFalse, [] { return byte_of(target_is_running()); });
}
