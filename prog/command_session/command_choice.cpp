/*
 * Runs one command line from parsing to the final communication check. command_choice() lets the
 * parser set the current command, runs it if its slot is active, then calls the initialisation
 * routine and checks that the target still answers. Built-in commands are handled here and the
 * rest go to the installed handlers. A failure leaves by exception, and the guard object then
 * clears the running flag and the first abort request.
 */
#include <string>

#include "kv/host_services.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_handlers.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/delay_command.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"

namespace kv::prog {
namespace {

const std::string kStars(37, '*');

// Set while the line runs; whichever way it ends, no abort request outlives it.
class CommandRunning {
 public:
  CommandRunning() { set_command_running(true); }
  ~CommandRunning() {
    set_command_running(false);
    clear_first_abort_request();
  }
  // A copy's destructor would clear the running flag while the line is still being run.
  CommandRunning(const CommandRunning&) = delete;
  CommandRunning& operator=(const CommandRunning&) = delete;
};

void log_case(std::uint16_t command, const char* when) {
  if (debug_log_active())
    debug_log("command_choice(" + std::to_string(command) + ") case statement - " + when);
}

void log_command(std::uint16_t command) {
  if (!debug_log_active()) return;
  debug_log(kStars);
  debug_log("COMMAND " + command_help_text(command));
  debug_log(kStars);
  log_case(command, "Before");
}

void help_command() {
  write_status_line("");
  write_status_text("Look at file brenvo.doc for program information.");
}

// RE resets the chip; the algorithm is initialised again without a reload.
void reset_chip_command() {
  // Drops the algorithm's settings and restores the default slots, so the initialisation below
  // starts from a clean table.
  reset_command_table();
  if (command_handlers().initialise_algorithm()) {
    set_current_command(kCM);
    return;
  }
  set_command_active(kCM, false);
  set_command_active(kSS, false);
  // Menu rows hold copies of the active flags, so switching off the two commands shows only after
  // a rebuild.
  build_command_menu();
  set_current_command(kRE);
}

void run_command(std::uint16_t command) {
  switch (command) {
    case kHE:
      help_command();
      break;
    case kQU:
      set_quit_command_flag(true);
      break;
    case kRE:
      reset_chip_command();
      break;
    case kDE:
      delay_command();
      break;
    default:
      command_handlers().run(command);
  }
}

void check_communication() {
  // The first call after disarming only arms the check; the target is first asked on the next
  // call.
  if (!sync_check_armed()) {
    set_sync_check_armed(true);
    return;
  }
  if (command_handlers().communication_check()) return;
  kv::write_status_line("Error communicating to target processor - try a RESET.");
  debug_log("Sync Error : Error communicating to target processor - try a RESET");
  // A target that stopped answering fails the line instead of passing as done.
  internal_prog_halt(kCommunicationCheckFailed);
}

}  // namespace

void command_choice() {
  DebugLogScope scope("usr_pickwindow_response");
  CommandRunning running;
  parse_command_line();
  // Kept in a local because a handler may change the current command, as the reset does; the log
  // and the GO test below read the new value.
  const std::uint16_t selected = current_command();
  // The parser leaves 0 for a line it did not recognise; nothing is run then, but the steps after
  // this block still are.
  if (selected >= 1 && selected <= kCommandSlots) {
    if (command_active(selected)) {
      log_command(selected);
      run_command(selected);
    } else {
      write_status_line("");
      write_status_text("Selected command is not active for this module.\a");
    }
  }
  log_case(current_command(), "After");
  command_handlers().run_initialisation_routine();
  // GO starts the target's code, so the check is left out after it.
  if (current_command() != kGO) check_communication();
}

}  // namespace kv::prog
