// The building blocks every run and wait command shares: starting and ending
// a run, the step off a breakpoint, the waits with their abort key and
// time-out, and the stop at a breakpoint with a pass count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kv/time_base.h"
#include "run_state.h"

namespace kv::command {

// `failed`: the probe link broke while waiting.
enum class StopWait : std::uint8_t { halted, aborted, timed_out, failed };

// run_in_progress := running, and a display refresh is due.
void start_run(bool running);
// run_in_progress := FALSE, and the trace capture of the run ends.
void end_run();

// One command's run: started here and ended however the command ends (a
// CommandException too), unless the command left the target running.
class CommandRun {
 public:
  CommandRun() { start_run(true); }
  ~CommandRun() {
    if (!left_running_) end_run();
  }
  CommandRun(const CommandRun&) = delete;
  CommandRun& operator=(const CommandRun&) = delete;
  void leave_running() { left_running_ = true; }

 private:
  bool left_running_ = false;
};

// How long this command may still wait, from the run time-out setting.
class RunDeadline {
 public:
  RunDeadline();
  bool expired() const { return timeout_.expired(); }
  std::int32_t milliseconds() const { return milliseconds_; }

 private:
  std::int32_t milliseconds_;
  Timeout timeout_;
};

// TRUE (consumed) when the abort request is pending.
bool take_abort_key();
// Waits for a halt, the abort key (consumed), the deadline or a broken link
// (message 2).
StopWait wait_for_stop(const RunDeadline& deadline);
// After an abort: message 12, then the halt (message 2 when it fails).
void halt_after_abort();
// The command stops waiting; the target keeps running and is reported so.
// A run the command started stays pending, for process_stop to complete.
void report_still_running(const RunDeadline& deadline, bool run_started_here);
// A stepping loop ran out of time; the core is halted.
void report_steps_timed_out(const RunDeadline& deadline);

// Milliseconds with three decimals and "mS"; 64-bit, so long runs do not wrap.
std::string elapsed_ms_text(std::int64_t start_microseconds, std::int64_t stop_microseconds);

// Waits for the halt after a step; message 2 when it does not come.
bool wait_after_step();
// One instruction and its wait; the memory cache's lines go stale.
bool step_and_wait();
// With step_over_start_breakpoint one instruction is executed: TRUE. The
// caller then waits (wait_after_step).
bool step_off_breakpoint();

// The value of word n, or nothing when it is missing or invalid.
std::optional<std::uint32_t> valid_argument(std::int32_t n);

// current_pc from the target.
std::uint32_t read_pc();
// current_pc into the target's PC.
void write_back_pc();

// Comparator 1 freed, or the code under the breakpoint instruction put back.
void take_out_placed_stop(const PlacedStop& stop);

// After a halt: TRUE when the run is over; FALSE when a breakpoint with
// passes left was stepped over (run again). Empty when that step's wait failed.
std::optional<bool> check_breakpoint_stop();

}  // namespace kv::command
