// The run and wait commands (GO and its kin, the steps, TRACE, TIME, COUNT,
// BGND_TIME, GOEXIT, WAITFORFREEZE) and the host's asynchronous run control
// behind target_resume and get_target_state.
//
// Every wait ends on a halt, the abort request (key_pending) or the run
// time-out. When the time-out expires the target keeps running and the
// debugger says so: the stop is completed later by process_stop, as for a
// run the host started.
#pragma once

#include <cstdint>

namespace kv::command {

// When TRUE (the default) a run that starts on a breakpoint first executes
// that one instruction, so the breakpoint does not stop it at once.
bool step_over_start_breakpoint();
void set_step_over_start_breakpoint(bool on);

// The setting (section "KVDEBUG") that limits how long one command waits
// for the target, in milliseconds; a value below 1 gives the default.
inline constexpr const char* kRunWaitTimeoutKey = "RUN_WAIT_TIMEOUT_MS";
inline constexpr std::int32_t kDefaultRunWaitTimeoutMs = 60000;

bool is_run_command(std::int32_t command);
// Whether every step of the last STEP command halted the core again.
bool last_step_completed();

// Runs the command of that number with the parsed words.
void run_command(std::int32_t command);

// Starts the current core for the host: steps off a breakpoint at the PC,
// inserts the breakpoints and watchpoints, resumes and marks the run
// pending. A step that lands on another breakpoint leaves the core halted.
void resume_current_core();
// Completes a stop of a run that nobody waited for: takes the breakpoints
// and watchpoints out (and what a command left in when it stopped waiting),
// and reports a breakpoint at the PC.
void process_stop();

}  // namespace kv::command
