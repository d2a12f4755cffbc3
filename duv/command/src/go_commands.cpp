// Runs to a breakpoint: GO, TIME (one timed pass) and COUNT (pass counters
// counted on the way), and GOTIL, which runs to an address without the
// user's breakpoints.
#include <optional>
#include <utility>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/register_commands.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "run_command_handlers.h"
#include "run_state.h"
#include "run_stops.h"
#include "run_support.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kImproperParameter = 1;
constexpr std::uint16_t kOddBreakpointAddress = 3;
constexpr std::uint16_t kPresetBreakpoint = 4;
constexpr std::uint16_t kBreakpointNotWritten = 11;
constexpr std::uint16_t kCounterAtStopAddress = 35;

struct GoOptions {
  bool timed = false;
  bool counting = false;
};

enum class RunEnd : std::uint8_t { stopped, aborted, timed_out, failed };

struct TimedPass {
  std::int64_t start = 0;
  std::int64_t stop = 0;
};

// A breakpoint the command adds at its stop address and takes away again
// however the command ends, unless a run left running still needs it.
class TemporaryBreakpoint {
 public:
  TemporaryBreakpoint() = default;
  ~TemporaryBreakpoint() {
    if (address_) run_stops::remove_breakpoint(*address_);
  }
  TemporaryBreakpoint(const TemporaryBreakpoint&) = delete;
  TemporaryBreakpoint& operator=(const TemporaryBreakpoint&) = delete;

  void add(std::uint32_t address) {
    if (run_stops::add_temporary_breakpoint(address)) address_ = address;
  }
  std::optional<std::uint32_t> release() { return std::exchange(address_, std::nullopt); }

 private:
  std::optional<std::uint32_t> address_;
};

// The stop address (third word) becomes a temporary breakpoint; the start
// address (second word) the PC. FALSE when the command ends here.
bool take_go_addresses(TemporaryBreakpoint& temporary) {
  if (const auto stop = valid_argument(3)) {
    if (*stop & 1) {
      engine::show_interpreter_message(kOddBreakpointAddress);
      return false;
    }
    if (run_stops::has_counter(*stop) && !run_stops::has_breakpoint(*stop)) {
      engine::show_interpreter_message(kCounterAtStopAddress);
      return false;
    }
    if (!run_stops::has_breakpoint(*stop)) temporary.add(*stop);
  }
  if (const auto start = valid_argument(2)) {
    if (*start & 1) {
      engine::show_interpreter_message(kOddBreakpointAddress);
      return false;
    }
    arm::set_current_pc(*start);
    arm::arm_write_pc();
  }
  return true;
}

// A halt at a counter: one more hit, and the instruction under it executed
// with its own code. Always stepped, or the next resume would count the same
// hit again for ever.
bool count_and_pass(std::uint32_t pc) {
  run_stops::count_hit_at(pc);
  write_back_pc();
  run_stops::lift_counter(pc);
  const bool stepped = step_and_wait();
  run_stops::replace_counter(pc);
  return stepped;
}

RunEnd run_until_stop(const RunDeadline& deadline, const GoOptions& options, TimedPass& pass) {
  for (;;) {
    arm::arm_resume();
    pass.start = get_time_microseconds();
    const StopWait wait = wait_for_stop(deadline);
    pass.stop = get_time_microseconds();
    switch (wait) {
      case StopWait::aborted:
        halt_after_abort();
        return RunEnd::aborted;
      case StopWait::timed_out:
        return RunEnd::timed_out;
      case StopWait::failed:
        return RunEnd::failed;
      case StopWait::halted:
        break;
    }
    if (options.timed) return RunEnd::stopped;
    if (options.counting && run_stops::has_counter(read_pc())) {
      if (!count_and_pass(arm::current_pc())) return RunEnd::failed;
      continue;
    }
    const std::optional<bool> over = check_breakpoint_stop();
    if (!over) return RunEnd::failed;
    if (*over) return RunEnd::stopped;
  }
}

// The target runs on with the stops in it; process_stop takes them out.
void leave_running(CommandRun& command_run, const RunDeadline& deadline, TemporaryBreakpoint& temporary,
                   bool counters) {
  LeftInTarget& left = left_in_target();
  left.temporary_breakpoint = temporary.release();
  left.counters = counters;
  command_run.leave_running();
  report_still_running(deadline, true);
}

void take_stops_out(const GoOptions& options) {
  engine::set_run_in_progress(false);
  run_stops::extract_stops();
  if (options.counting) run_stops::restore_counters();
  if (run_stops::has_software_breakpoint(read_pc())) write_back_pc();
}

void go_with(const GoOptions& options) {
  TemporaryBreakpoint temporary;
  if (!take_go_addresses(temporary)) return;
  const RunDeadline deadline;
  CommandRun command_run;
  if (options.counting) run_stops::clear_counter_hits();
  bool on_breakpoint_again = false;
  if (run_stops::has_breakpoint(arm::current_pc()) && step_off_breakpoint()) {
    if (!wait_after_step()) return;
    on_breakpoint_again = run_stops::has_breakpoint(read_pc());
  }
  RunEnd end = RunEnd::stopped;
  TimedPass pass;
  if (!on_breakpoint_again) {
    write_status_text("Waiting for keystroke or breakpoint ...");
    write_status_line("");
    run_stops::insert_stops();
    if (options.counting) run_stops::insert_counters();
    end = run_until_stop(deadline, options, pass);
    if (end == RunEnd::timed_out) return leave_running(command_run, deadline, temporary, options.counting);
    take_stops_out(options);
  }
  if (run_stops::has_breakpoint(read_pc())) engine::show_interpreter_message(kPresetBreakpoint);
  run_stops::report_preset_watchpoint(true);
  if (options.timed && end == RunEnd::stopped)
    write_status_line("Total time > " + elapsed_ms_text(pass.start, pass.stop) + " mSec.");
  refresh_after_stop();
}

// GOTIL's stop at its address: comparator 1 where the address allows one,
// else a breakpoint instruction. Empty (message 11) when none could be placed.
std::optional<PlacedStop> place_stop(std::uint32_t address) {
  if (run_stops::hardware_breakpoints_allowed() && arm::arm_is_hw_breakpoint_address(address)) {
    arm::arm_set_hardware_breakpoint(address, 1);
    return PlacedStop{address, std::nullopt};
  }
  const std::optional<SavedCode> saved = run_stops::write_breakpoint_instruction(address);
  if (!saved) {
    engine::show_interpreter_message(kBreakpointNotWritten);
    return std::nullopt;
  }
  return PlacedStop{address, saved};
}

void report_gotil_stop(const PlacedStop& stop) {
  const std::uint32_t pc = read_pc();
  if (!stop.saved_code) {
    engine::show_interpreter_message(kPresetBreakpoint);
  } else if (pc == stop.address) {
    engine::show_interpreter_message(kPresetBreakpoint);
    write_back_pc();
  }
  run_stops::report_preset_watchpoint(true);
}

}  // namespace

void go_command() { go_with({}); }
void time_command() { go_with({.timed = true}); }

void count_command() {
  if (!run_stops::counters_exist()) return write_status_line("No counters exist.");
  go_with({.counting = true});
}

void gotil_command() {
  const std::optional<std::uint32_t> address = valid_argument(2);
  if (!address) return engine::show_interpreter_message(kImproperParameter);
  if (*address & 1) return engine::show_interpreter_message(kOddBreakpointAddress);
  const RunDeadline deadline;
  CommandRun command_run;
  if (arm::current_pc() == *address && step_off_breakpoint()) {
    if (!wait_after_step()) return;
    read_pc();
  }
  const std::optional<PlacedStop> stop = place_stop(*address);
  if (!stop) return;
  arm::arm_resume();
  write_status_text("Waiting for keystroke or gotil location reached ...");
  const StopWait wait = wait_for_stop(deadline);
  write_status_line("");
  if (wait == StopWait::timed_out) {
    left_in_target().placed_stop = stop;
    command_run.leave_running();
    return report_still_running(deadline, true);
  }
  engine::set_run_in_progress(false);
  if (wait == StopWait::aborted) halt_after_abort();
  if (wait == StopWait::halted) report_gotil_stop(*stop);
  take_out_placed_stop(*stop);
  refresh_after_stop();
}

}  // namespace kv::command
