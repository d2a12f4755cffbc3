/*
 * Runs one command line from parsing to the checks that follow it. command_choice takes the
 * current command number after parsing, and run_command either handles it here or passes it to the
 * installed handlers. The number that run_command returns replaces the parsed one, and the later
 * steps go by it. A refused command still gets the initialisation routine and the communication
 * check.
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
std::uint16_t reset_chip_command() {
  // The table is reset before the algorithm starts. On success kCM is returned and becomes the
  // command for the rest of the line; otherwise kCM and kSS are switched off before the menu is
  // rebuilt, and kRE stays.
  reset_command_table();
  if (command_handlers().initialise_algorithm()) return kCM;
  set_command_active(kCM, false);
  set_command_active(kSS, false);
  build_command_menu();
  return kRE;
}

std::uint16_t run_command(std::uint16_t command) {
  switch (command) {
    case kHE:
      help_command();
      break;
    case kQU:
      set_quit_command_flag(true);
      break;
    case kRE:
      return reset_chip_command();
    case kDE:
      delay_command();
      break;
    default:
      command_handlers().run(command);
  }
  return command;
}

void check_communication() {
  // The first call after disarming only arms the check, so the target is first asked one command
  // later.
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
  std::uint16_t command = current_command();
  // A number outside 1 to kCommandSlots runs nothing and shows no message.
  if (command >= 1 && command <= kCommandSlots) {
    if (command_active(command)) {
      log_command(command);
      command = run_command(command);
    } else {
      write_status_line("");
      write_status_text("Selected command is not active for this module.\a");
    }
  }
  log_case(command, "After");
  command_handlers().run_initialisation_routine();
  // After kGO the target is not asked, and the armed state stays as it was.
  if (command != kGO) check_communication();
}

}  // namespace kv::prog
