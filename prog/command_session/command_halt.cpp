/*
 * Ends a command line by exception once the error code is recorded and the results are written.
 * internal_prog_halt() serves failures and, with code 0, a plain stop or quit without a message
 * box. key_pressed() is the polling side: it passes an already recorded error to
 * terminate_program() and otherwise reports the first abort flag.
 */
#include "kv/prog/command_halt.h"

#include <string>

#include "kv/command_exception.h"
#include "kv/prog/command_handlers.h"
#include "kv/prog/library_services.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_window.h"
#include "kv/trace_log.h"

namespace kv::prog {

void internal_prog_halt(std::int32_t code) {
  raise_abort_requests(2);
  if (debug_log_active()) debug_log("internal_prog_halt(" + std::to_string(code) + ")");
  // The user's abort stays the line's result: what fails after it is its consequence.
  if (programming_error_code() != kAbortedByUserCode) set_programming_error_code(code);
  // Written before terminate_program() and the throws below, since nothing after those is reached.
  command_handlers().write_programming_results(programming_error_code());
  if (code != 0) {
    const std::string number = std::to_string(code);
    status_window_message(StatusWindowKind::message_box, true, "ERROR " + number + " during script!",
                          "ERROR " + number + " during programming!  Click Abort to Continue.");
    debug_log("do_halt : about to call terminate_program");
    terminate_program(code);
  }
  if (quit_command_flag()) {
    debug_log("internal_prog_halt");
    raise_abort_requests(kAbortRequestFlags);
    throw CommandException("Command Done.");
  }
  debug_log("do_halt : about to raise command_exception");
  throw CommandException("Halting Script....");
}

bool key_pressed() {
  // Polled first so that input in the window can already count in the tests below.
  poll_status_window();
  if (programming_error_code() != 0) terminate_program(programming_error_code());
  return abort_request_flag(0);
}

}  // namespace kv::prog
