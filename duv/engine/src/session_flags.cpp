/*
 * Holds the session-wide flags that other parts of the engine set and poll; they are plain stored
 * values, except that a change of the run flag also makes the cached memory lines stale.
 */
#include "kv/engine/session_flags.h"

#include "kv/engine/memory_cache_flags.h"
#include "kv/unit_state.h"

namespace kv::engine {
namespace {

struct SessionFlags {
  bool command_running = false;
  bool run_in_progress = false;
  bool refresh_requested = false;
  bool connection_aborted = false;
  bool session_open = false;
};

SessionFlags& state() {
  static UnitState<SessionFlags> s;
  return *s;
}

}  // namespace

bool command_running() { return state().command_running; }
void set_command_running(bool running) { state().command_running = running; }
bool run_in_progress() { return state().run_in_progress; }
// Memory may have changed while the target ran: the cached lines go either way.
void set_run_in_progress(bool running) {
  // Must compare before the new value is stored. Setting the same value again keeps the lines.
  if (state().run_in_progress != running) set_cache_lines_valid(false);
  state().run_in_progress = running;
}
// The request stays set until clear_refresh_request, so several requests before that count as one.
void request_refresh() { state().refresh_requested = true; }
bool refresh_requested() { return state().refresh_requested; }
void clear_refresh_request() { state().refresh_requested = false; }
bool connection_aborted() { return state().connection_aborted; }
void set_connection_aborted(bool aborted) { state().connection_aborted = aborted; }
bool session_open() { return state().session_open; }
void set_session_open(bool open) { state().session_open = open; }

}  // namespace kv::engine
