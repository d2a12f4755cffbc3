/*
 * Carries a run or a step from its start to its reported end. Waiting is done by polling:
 * wait_for_stop only tells how the wait ended, and its caller then halts the core, reports it or
 * leaves it running. A step is started by arm_single_step and finished by wait_after_step, which
 * clears the run-in-progress flag when no halt comes. Code that writes the PC back relies on
 * read_pc having refreshed the model's current PC first.
 */
#include "run_support.h"

#include <algorithm>
#include <string>

#include "breakpoint_code.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/argument.h"
#include "kv/command/breakpoints.h"
#include "kv/command/register_commands.h"
#include "kv/command/run_commands.h"
#include "kv/command/runner.h"
#include "kv/current_core.h"
#include "kv/disasm/trace_ring.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/constdat.h"
#include "run_stops.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kNoBackgroundMode = 2;
constexpr std::uint16_t kAbortedByUser = 12;
constexpr std::int64_t kMicrosecondsPerMs = 1000;
// Between two polls of a running core.
constexpr std::int64_t kPollIntervalMicroseconds = 10000;

// A setting below 1 gives the default, so zero or a negative number cannot switch the time-out
// off.
std::int32_t run_wait_timeout_ms() {
  const std::int32_t ms = GET_INI_INTEGER(transport::settings_file_name(), "KVDEBUG", kRunWaitTimeoutKey,
                                          kDefaultRunWaitTimeoutMs);
  return ms < 1 ? kDefaultRunWaitTimeoutMs : ms;
}

std::string milliseconds_text(const RunDeadline& deadline) {
  return std::string(long_to_str(deadline.milliseconds()).view());
}

}  // namespace

void start_run(bool running) {
  engine::set_run_in_progress(running);
  refresh_after_stop();
}

void end_run() {
  engine::set_run_in_progress(false);
  disasm::end_trace_capture();
}

// The time-out is built from milliseconds_, so that member must stay declared before timeout_. The
// product is 64-bit because 3,000,000 ms, for one, is 3,000,000,000 microseconds and exceeds 32
// signed bits.
RunDeadline::RunDeadline()
    : milliseconds_(run_wait_timeout_ms()), timeout_(std::int64_t{milliseconds_} * kMicrosecondsPerMs) {}

bool take_abort_key() {
  if (!key_pressed()) return false;
  if (read_key() != '\0') read_key();
  return true;
}

// The order of the tests decides ties: a pending abort wins over a halt, and a halt wins over an
// expired deadline. The deadline is tested last, so a core that has already stopped is reported as
// halted even when no time is left.
StopWait wait_for_stop(const RunDeadline& deadline) {
  for (;;) {
    if (take_abort_key()) return StopWait::aborted;
    if (arm::arm_is_target_frozen()) return StopWait::halted;
    if (probe::HS_ERROR() == 0) {
      engine::show_interpreter_message(kNoBackgroundMode);
      return StopWait::failed;
    }
    if (deadline.expired()) return StopWait::timed_out;
    sleep_microseconds(kPollIntervalMicroseconds);
  }
}

void halt_after_abort() {
  engine::show_interpreter_message(kAbortedByUser);
  if (!arm::arm_halt()) engine::show_interpreter_message(kNoBackgroundMode);
}

void report_still_running(const RunDeadline& deadline, bool run_started_here) {
  write_status_line("The target is still running after " + milliseconds_text(deadline) +
                    " ms: the command stopped waiting, the target was not halted.");
  // Only a run this command started is marked pending; a command that merely waited leaves the
  // flag as it was.
  if (run_started_here) set_core_pending_flag(arm_current_core(), 1);
  disasm::end_trace_capture();
}

void report_steps_timed_out(const RunDeadline& deadline) {
  write_status_line("Stepping stopped after " + milliseconds_text(deadline) + " ms, the run time-out.");
}

std::string elapsed_ms_text(std::int64_t start_microseconds, std::int64_t stop_microseconds) {
  const std::int64_t elapsed = std::max<std::int64_t>(stop_microseconds - start_microseconds, 0);
  // Adding 1000 and dropping the first digit keeps the leading zeros: 12005 microseconds leave 5,
  // which becomes 1005 and then "005", giving "12.005mS".
  const std::string fraction = std::to_string(1000 + elapsed % kMicrosecondsPerMs).substr(1);
  return std::to_string(elapsed / kMicrosecondsPerMs) + "." + fraction + "mS";
}

bool wait_after_step() {
  if (arm::arm_wait_for_freeze()) return true;
  engine::set_run_in_progress(false);
  engine::show_interpreter_message(kNoBackgroundMode);
  return false;
}

// The watchpoints are armed for a step as for a run, so that a watched access
// by the stepped instruction is seen as a hit (a debugger steps over a store
// to a watched variable and asks which watchpoint it hit).
bool step_and_wait() {
  insert_watchpoints();
  arm::arm_single_step();
  // The executed instruction may have changed memory, so cached lines must not be used after it.
  engine::set_cache_lines_valid(false);
  const bool completed = wait_after_step();
  collect_watchpoint_hits();
  return completed;
}

// FALSE means that no instruction was started, so the caller must not wait for a halt on its
// account.
bool step_off_breakpoint() {
  if (!step_over_start_breakpoint()) return false;
  arm::arm_single_step();
  return true;
}

std::optional<std::uint32_t> valid_argument(std::int32_t n) {
  evaluate_argument(n);
  if (argument_error()) return std::nullopt;
  return argument_value();
}

std::uint32_t read_pc() {
  const std::uint32_t pc = arm::arm_read_pc();
  arm::set_current_pc(pc);
  return pc;
}

void write_back_pc() { arm::arm_write_pc(); }

void take_out_placed_stop(const PlacedStop& stop) {
  if (stop.saved_code)
    run_stops::restore_code(stop.address, *stop.saved_code);
  else
    arm::arm_remove_hardware_breakpoint(1);
  flush_target_writes();
}

// A comparator matches again before the instruction at its address runs, so
// the breakpoints are out of the target for the step over a hardware one.
std::optional<bool> check_breakpoint_stop() {
  const std::uint32_t pc = read_pc();
  // A stop at an address without a breakpoint also counts as reached, so a halt for another reason
  // ends the run.
  if (run_stops::pass_count_reached(pc)) return true;
  const bool software = run_stops::has_software_breakpoint(pc);
  if (software) {
    write_back_pc();
    run_stops::lift_software_breakpoint(pc);
  } else {
    run_stops::take_breakpoints_out();
  }
  arm::arm_single_step();
  const bool stepped = wait_after_step();
  // The breakpoints go back in before the result of the wait is looked at, so a failed step does
  // not leave them lifted.
  if (software)
    run_stops::replace_software_breakpoint(pc);
  else
    run_stops::put_breakpoints_in();
  if (!stepped) return std::nullopt;
  return false;
}

}  // namespace kv::command
