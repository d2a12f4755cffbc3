// The target command interpreter: the checks every target command shares, the
// dispatch by command number, and the communication check that ends each one.
#include <string>
#include <vector>

#include "kv/command/argument.h"
#include "kv/command/breakpoints.h"
#include "kv/command/command_handlers.h"
#include "kv/command/command_parser.h"
#include "kv/command/register_commands.h"
#include "kv/command/reset_scripts.h"
#include "kv/command/run_commands.h"
#include "kv/command/target_commands.h"
#include "kv/command/ui_commands.h"
#include "kv/disasm/trace_ring.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/engine/target_connection.h"
#include "kv/engine/user_log_file.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/load/load_commands.h"

namespace kv::command {
namespace {

constexpr std::uint16_t kImproperParameter = 1;
// Both ends belong to the range. It serves the argument check in target_command_handler(), while
// dispatch() asks is_register_command() instead.
constexpr std::int32_t kFirstRegisterRow = 48;
constexpr std::int32_t kLastRegisterRow = 109;

// Command numbers as current_command() returns them. Register and run commands have no entry,
// since dispatch() picks them out before its switch.
enum TargetCommand : std::int32_t {
  kBr = 2,
  kLoad = 4,
  kFill = 11,
  kReset = 16,
  kLpt1 = 21,
  kLpt2 = 22,
  kLpt3 = 23,
  kWatchdog = 29,
  kResetCore = 30,
  kVerify = 36,
  kNoBr = 40,
  kLoadAll = 42,
  kCounter = 111,
  kSerial = 140,
  kSerialOn = 141,
  kSerialOff = 142,
  kLoadV = 144,
  kAsciiF3 = 188,
  kAsciiF6 = 189,
  kLoadBin = 196,
  kLoadVBin = 197,
  kR = 200,
  kQuiet = 208,
  kDumpTrace = 211,
  kFillWords = 212,
  kFillLongs = 213,
  kVersion = 319,
  kCapture = 406,
  kCaptureOff = 407,
  kShowTrace = 410,
  kLpt4 = 424,
  kLpt5 = 425,
  kTest1 = 500,
  kTest2 = 501,
  kTest3 = 502,
  kSetWatch = 561,
  kClearWatch = 562,
  kNoWatch = 563,
  kResetType = 569,
};

bool in_register_rows(std::int32_t command) {
  return command >= kFirstRegisterRow && command <= kLastRegisterRow;
}

// Words count from 1 but the vector from 0, so word(1), the command itself, is at index 0. The
// strings are copies and stay valid when another line is parsed.
std::vector<std::string> all_words() {
  std::vector<std::string> words;
  for (std::int32_t n = 1; n <= word_count(); ++n) words.emplace_back(word(n));
  return words;
}

// Copies, as the load may run command lines of its own (the PC at the entry point).
void run_load_command(void (*command)(const load::LoadCommandLine&)) {
  const std::vector<std::string> words = all_words();
  const std::string text(command_text_without_comment());
  command({text, words});
}

// A blank first word gives no message, so an empty line passes silently.
void no_such_command() {
  if (!trim_string(word(1)).empty()) write_status_line("No such command.");
}

void dispatch(std::int32_t command) {
  // These two tests come before the switch: a number claimed by either does not reach the cases
  // below.
  if (is_register_command(command)) return write_register_command(command, argument_value());
  if (is_run_command(command)) return run_command(command);
  switch (command) {
    case kBr:
      return br_command();
    case kNoBr:
      return nobr_command();
    case kLoad:
      return run_load_command(load::LOAD);
    case kVerify:
      return run_load_command(load::VERIFY);
    case kLoadAll:
      return run_load_command(load::LOADALL);
    case kLoadV:
      return run_load_command(load::LOADV);
    case kLoadBin:
      return run_load_command(load::LOAD_BIN);
    case kLoadVBin:
      return run_load_command(load::LOADV_BIN);
    case kCounter:
      return counter_command();
    case kCapture:
      return logfile_command(false);
    case kCaptureOff:
      // Goes to the same routine as kCapture, but just while a log file is open; with none open
      // the command does nothing.
      if (engine::user_log_file_open()) logfile_command(false);
      return;
    case kSetWatch:
      return setwatch_command();
    case kClearWatch:
      return clearwatch_command();
    case kNoWatch:
      return nowatch_command();
    case kFill:
    case kFillWords:
    case kFillLongs:
      // The number goes along so that one routine can tell the three fill commands apart.
      return fill_command(command);
    case kReset:
      return engine::reset_command();
    case kLpt1:
    case kLpt2:
    case kLpt3:
    case kLpt4:
    case kLpt5:
      // Maps both number groups to ports 1 to 5: 21 % 100 - 20 is 1, 23 gives 3, and 424 gives 24
      // - 20 = 4. A new port number must fit this formula.
      return engine::lpt_command(static_cast<std::uint16_t>(command % 100 - 20));
    case kWatchdog:
      return watchdog_command();
    case kResetCore:
      return engine::resetcore_command();
    case kSerial:
      return serial_command();
    // Accepted without effect; leaving these out would send them to the default and print "No such
    // command."
    case kSerialOn:
    case kSerialOff:
    case kAsciiF3:
    case kAsciiF6:
    case kR:
    case kTest1:
    case kTest2:
    case kTest3:
      return;
    case kQuiet:
      return quiet_command();
    case kDumpTrace:
      return disasm::dump_trace_buffer();
    case kVersion:
      return write_status_line(kVersionLine);
    case kShowTrace:
      return disasm::count_trace_entries();
    default:
      return no_such_command();
  }
}

}  // namespace

void target_command_handler() {
  const std::int32_t command = current_command();
  // Returns at once, so this command skips the argument and reset script checks as well as the
  // communication check at the end.
  if (command == kResetType) return engine::resettype_command(all_words());
  // A bad argument stops a command here just for the register rows; elsewhere dispatch() still
  // runs and the command's own routine has to look at argument_error(). This test also wins over
  // the reset script refusal.
  const bool improper_register_value = argument_error() && in_register_rows(command);
  if (improper_register_value)
    engine::show_interpreter_message(kImproperParameter);
  else if (reset_scripts_running() && refused_in_reset_script(command))
    write_status_line("Command (" + upper_case(trim_string(word(1))) + ") not supported in reset scriptfile");
  else
    dispatch(command);
  // Reached after a refused command too. The run state is read after the dispatch, so a run that
  // the command has just started and left going holds the check back.
  if (!engine::run_in_progress()) engine::check_communication(true);
}

}  // namespace kv::command
