/*
 * Takes a command line from text to its handler. execute_command_line applies a core prefix, then
 * process_command_line parses the text, records it for a macro and dispatches by number to the
 * user-interface or target handler. The handlers take no arguments: the parser leaves the command
 * in shared state. While a command runs, a further line is not executed but becomes its abort
 * request, so both entry points test for that first.
 */
#include "kv/command/runner.h"

#include <exception>
#include <string>

#include "kv/command/argument.h"
#include "kv/command/command_handlers.h"
#include "kv/command/command_parser.h"
#include "kv/command/core_prefix.h"
#include "kv/command/keyword_tables.h"
#include "kv/command/macro_files.h"
#include "kv/command_exception.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/session_flags.h"
#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

constexpr std::int32_t kMacroEnd = 1216;
constexpr std::uint16_t kNoKey = 32;

// A host aborts a waiting or listing command by sending any further line.
bool turned_into_abort_request() {
  if (!engine::command_running()) return false;
  set_key_pending(0);
  return true;
}

void clear_abort_request() { read_extended_key(); }

std::string_view before_comment(std::string_view text) { return text.substr(0, text.find(';')); }

// Restores the earlier value rather than FALSE, and does so on an exception too.
class RunningCommand {
 public:
  RunningCommand() : was_running_(engine::command_running()) { engine::set_command_running(true); }
  ~RunningCommand() { engine::set_command_running(was_running_); }
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

 private:
  bool was_running_;
};

void dispatch(std::int32_t number) {
  try {
    if (number >= kFirstUiCommand)
      ui_command_handler();
    else
      target_command_handler();
  } catch (const CommandException&) {
    // A CommandException goes on to the caller; other standard exceptions end here as a warning
    // line.
    throw;
  } catch (const std::exception& e) {
    host_status_blank_line();
    write_status_line("WARNING!!!! = " + std::string(e.what()));
  }
}

}  // namespace

void execute_command_line(std::string_view line) {
  if (turned_into_abort_request()) return;
  const std::string full_line(line);
  std::string command(line);
  PrefixedCoreStretch on_prefixed_core(command);
  process_command_line(command, full_line);
}

void process_command_line(std::string_view line, std::string_view full_line) {
  if (turned_into_abort_request()) return;
  // An abort request left from earlier would otherwise stop the new command at its first poll.
  clear_abort_request();
  RunningCommand running;
  const ShortStr255 text = trim_string(before_comment(line));
  parse_command(text.view(), full_line);
  // The line that ends a macro is kept out of the recording.
  if (current_command() != kMacroEnd) record_macro_line(before_comment(full_line));
  if (text.empty()) {
    set_current_command(kEmptyLine);
    target_command_handler();
    return;
  }
  evaluate_argument(2);
  const std::int32_t number = current_command();
  if (number == kNoKeyword) return;
  engine::set_cache_lines_valid(false);
  dispatch(number);
}

char read_key() { return read_extended_key() == kNoKey ? ' ' : '\0'; }

}  // namespace kv::command
