/*
 * Ends the program by exception: the exit code is stored, the quit request and all abort flags are
 * raised, and a CommandException unwinds the running command.
 */
#include "kv/command_exception.h"
#include "kv/kstring.h"
#include "kv/prog/library_services.h"
#include "kv/prog/session_state.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

struct ExitCodeState {
  std::int32_t exit_code = 0;
};

ExitCodeState& state() {
  static UnitState<ExitCodeState> s;
  return *s;
}

}  // namespace

void terminate_program(std::int32_t exit_code) {
  // 0 is stored as 1, so a stored code is never mistaken for the initial 0.
  state().exit_code = exit_code == 0 ? 1 : exit_code;
  if (debug_log_active())
    debug_log("terminate_program(" + hex_long(static_cast<std::uint32_t>(state().exit_code)) + ")");
  raise_terminate_program();
}

void raise_terminate_program() {
  if (debug_log_active()) debug_log("terminate_program");
  // The flags are set before the throw, so the request stands even if a handler swallows the
  // exception.
  set_quit_requested(true);
  raise_abort_requests(kAbortRequestFlags);
  throw CommandException("Exiting Application...");
}

std::int32_t library_exit_code() { return state().exit_code; }

}  // namespace kv::prog
