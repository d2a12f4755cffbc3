// Engine state that several parts of the debug engine share: whether a
// command or start-up step runs, whether the debugger let the target run,
// whether the host's display wants a refresh, and whether the user gave the
// connection up.
#pragma once

namespace kv::engine {

// TRUE while a command or start-up step runs; a line that arrives meanwhile
// only raises the abort request.
bool command_running();
void set_command_running(bool running);

// The debugger let the target run and has not yet seen it stop. Memory reads
// then go to the target; a change makes the memory cache stale.
bool run_in_progress();
void set_run_in_progress(bool running);

// A display refresh is due; execute_command reports it as result 2.
void request_refresh();
bool refresh_requested();
void clear_refresh_request();

// The user gave the connection up (or the program is ending); init_interface clears it.
bool connection_aborted();
void set_connection_aborted(bool aborted);

// From init_interface until close_interface: a host session holds the probe.
bool session_open();
void set_session_open(bool open);

// Holds command_running TRUE for a stretch and leaves it FALSE however the stretch ends.
class CommandRunningStretch {
 public:
  CommandRunningStretch() { set_command_running(true); }
  ~CommandRunningStretch() { set_command_running(false); }
  CommandRunningStretch(const CommandRunningStretch&) = delete;
  CommandRunningStretch& operator=(const CommandRunningStretch&) = delete;
};

}  // namespace kv::engine
