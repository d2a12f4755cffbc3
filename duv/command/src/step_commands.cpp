// The instruction steps: STEP, STEPTIL, STEPFOR, GOTILROM and TRACE. Each
// step waits for its halt; the loops end on their goal, the abort key or the
// run time-out.
#include <optional>
#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/register_commands.h"
#include "kv/disasm/trace_ring.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "run_command_handlers.h"
#include "run_state.h"
#include "run_stops.h"
#include "run_support.h"
#include "step_loop.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kImproperParameter = 1;
constexpr std::uint16_t kOddBreakpointAddress = 3;
constexpr std::uint16_t kPresetBreakpoint = 4;
constexpr std::uint16_t kAbortedByUser = 12;
constexpr const char* kStepAborted = "Step command aborted by user.";

}  // namespace

// The ends `goal`, `failed` and `limit` print nothing here, so a command that wants to announce
// one does it itself, as stepfor_command does for `goal`.
void report_loop_end(LoopEnd end, const RunDeadline& deadline, const char* aborted_text) {
  if (end == LoopEnd::aborted) write_status_line(aborted_text);
  if (end == LoopEnd::timed_out) report_steps_timed_out(deadline);
}

// The abort key is tested between steps too, so a large count can be stopped.
void step_command() {
  // Without a usable argument one step is made. A count of 0 makes none and still records the step
  // as completed, because `completed` starts out true.
  const std::uint32_t count = valid_argument(2).value_or(1);
  run_stops::clear_watchpoint_hits();
  const CommandRun command_run;
  bool completed = true;
  // A failed step ends the loop through `completed`. The abort key leaves by `break` with
  // `completed` still true, so an abort between steps is not recorded as a failed step.
  for (std::uint32_t n = 0; n < count && completed; ++n) {
    if (take_abort_key()) {
      write_status_line(kStepAborted);
      break;
    }
    completed = step_and_wait();
  }
  set_last_step_completed(completed);
  read_pc();
  refresh_after_stop();
}

void steptil_command() {
  const std::optional<std::uint32_t> address = valid_argument(2);
  if (!address) return engine::show_interpreter_message(kImproperParameter);
  run_stops::clear_watchpoint_hits();
  const RunDeadline deadline;
  const CommandRun command_run;
  // step_until steps before it tests, so an address equal to the present PC does not end the loop
  // at once; the PC has to come back to it.
  const LoopEnd end = step_until(
      deadline, kNoStepLimit, [&](std::uint32_t pc) { return pc == *address; },
      [](std::uint32_t) { refresh_after_stop(); });
  report_loop_end(end, deadline, kStepAborted);
  engine::request_refresh();
}

void stepfor_command() {
  run_stops::clear_watchpoint_hits();
  const RunDeadline deadline;
  const CommandRun command_run;
  // The refresh runs after each completed step, the last one included, and before the breakpoint
  // test.
  const LoopEnd end = step_until(
      deadline, kNoStepLimit, [](std::uint32_t pc) { return run_stops::has_breakpoint(pc); },
      [](std::uint32_t) { refresh_after_stop(); });
  if (end == LoopEnd::goal) write_status_line("Preset breakpoint reached.");
  report_loop_end(end, deadline, "Stepfor command aborted by user.");
}

void gotilrom_command() {
  // Declared outside the address test because the closing line is written either way; without an
  // address nothing runs and 0 steps are reported.
  std::uint32_t steps = 0;
  if (const std::optional<std::uint32_t> address = valid_argument(2)) {
    const RunDeadline deadline;
    const CommandRun command_run;
    write_status_text("Waiting for keystroke or gotilrom value ... ");
    // The counter is raised before the goal is tested, so the step that lands on the goal counts:
    // from 0x100 over 0x102 to a goal of 0x104 gives 2.
    const LoopEnd end = step_until(
        deadline, kNoStepLimit,
        [&](std::uint32_t pc) { return pc == *address || run_stops::has_breakpoint(pc); },
        [&](std::uint32_t) { ++steps; });
    report_loop_end(end, deadline, "GOTILROM command aborted by user.");
    refresh_after_stop();
  }
  write_status_line(std::string(long_to_str(static_cast<std::int32_t>(steps)).view()) +
                    " steps were executed.");
}

void trace_command() {
  const std::optional<std::uint32_t> stop = valid_argument(3);
  if (const std::optional<std::uint32_t> start = valid_argument(2)) {
    // Bit 0 must be clear, so 0x101 is refused before the PC is changed.
    if (*start & 1) return engine::show_interpreter_message(kOddBreakpointAddress);
    arm::set_current_pc(*start);
    arm::arm_write_pc();
  }
  const RunDeadline deadline;
  const CommandRun command_run;
  write_status_text("Tracing until keystroke or breakpoint ... ");
  // step_until hands over only PCs reached by a step, so the starting PC has to be entered here.
  disasm::add_trace_pc(arm::current_pc());
  // `stop` stays an optional: when empty it equals no PC, and a breakpoint is then the only goal.
  const LoopEnd end = step_until(
      deadline, kNoStepLimit, [&](std::uint32_t pc) { return pc == stop || run_stops::has_breakpoint(pc); },
      [](std::uint32_t pc) { disasm::add_trace_pc(pc); });
  write_status_line("");
  if (end == LoopEnd::aborted) {
    engine::show_interpreter_message(kAbortedByUser);
  } else {
    engine::show_interpreter_message(kPresetBreakpoint);
    run_stops::report_preset_watchpoint(true);
  }
  report_loop_end(end, deadline, "");
  refresh_after_stop();
  write_status_line("Press F7 to view trace buffer.");
}

}  // namespace kv::command
