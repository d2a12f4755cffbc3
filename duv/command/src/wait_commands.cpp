// BGND_TIME (the times between halts), GOEXIT (run and end the program) and
// WAITFORFREEZE (wait for a halt someone else brings about).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/command/register_commands.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "run_command_handlers.h"
#include "run_support.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kOddBreakpointAddress = 3;
constexpr std::uint16_t kAbortedByUser = 12;
// Upper limit on the rows of one recording, and the count used when no valid count is given.
constexpr std::uint32_t kMostTimedRuns = 500;

// Both times are in microseconds; `pc` is where the core halted at the end of the run.
struct TimedRun {
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::uint32_t pc = 0;
};

// Only the low 16 bits of the argument count, then the limit applies: 1000 gives 500, 0x10005
// gives 5, and 0x10000 gives 0, which records nothing.
std::uint32_t timed_run_count() {
  const std::optional<std::uint32_t> count = valid_argument(2);
  return count ? std::min<std::uint32_t>(*count & 0xFFFF, kMostTimedRuns) : kMostTimedRuns;
}

void write_timed_runs(const std::vector<TimedRun>& runs) {
  write_status_line("First and last times may not be accurate!");
  for (const TimedRun& run : runs)
    write_status_line("PC=" + std::string(hex_long(run.pc).view()) +
                      " DELTA_TIME=" + elapsed_ms_text(run.start, run.stop) + " mSec.");
}

}  // namespace

// Each run first executes the instruction at the PC: resumed on a
// breakpoint instruction, the core would stop there again at once.
void bgnd_time_command() {
  const std::uint32_t count = timed_run_count();
  write_status_line("Recording time between BGND instructions, Press any key to stop.");
  // Created once before the loop, so one deadline covers all the runs together, not each run anew.
  const RunDeadline deadline;
  CommandRun command_run;
  std::vector<TimedRun> runs;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (!step_and_wait()) break;
    TimedRun run;
    arm::arm_resume();
    // Read after the resume call, so that the time spent in that call is not counted as run time.
    run.start = get_time_microseconds();
    const StopWait wait = wait_for_stop(deadline);
    run.stop = get_time_microseconds();
    // The core is still running after an abort, so it is halted here; the check below then leaves
    // the loop without recording this unfinished run.
    if (wait == StopWait::aborted) halt_after_abort();
    // The core is left running, so this path prints the rows collected so far and returns without
    // the refresh that follows a stop.
    if (wait == StopWait::timed_out) {
      write_timed_runs(runs);
      command_run.leave_running();
      return report_still_running(deadline, true);
    }
    if (wait != StopWait::halted) break;
    run.pc = read_pc();
    runs.push_back(run);
  }
  write_timed_runs(runs);
  refresh_after_stop();
}

// An odd address is refused before the PC is touched or the core resumed. Without a valid address
// the core continues from its present PC.
void goexit_command() {
  if (const std::optional<std::uint32_t> address = valid_argument(2)) {
    if (*address & 1) return engine::show_interpreter_message(kOddBreakpointAddress);
    arm::set_current_pc(*address);
    arm::arm_write_pc();
  }
  arm::arm_resume();
  terminate_program();
}

// Nothing here resumes or halts the core: an abort only shows a message, and a failed wait returns
// without one.
void waitforfreeze_command() {
  write_status_text("Waiting for Freeze...");
  const RunDeadline deadline;
  switch (wait_for_stop(deadline)) {
    case StopWait::halted:
      return write_status_line("Done.");
    case StopWait::aborted:
      return engine::show_interpreter_message(kAbortedByUser);
    case StopWait::timed_out:
      return report_still_running(deadline, false);
    case StopWait::failed:
      return;
  }
}

}  // namespace kv::command
