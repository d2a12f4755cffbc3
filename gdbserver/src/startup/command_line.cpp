/*
 * Echoes the arguments, then runs the handler of each recognized one in the order given. A handler
 * that returns a value ends the parsing with that outcome; an empty result means startup goes on.
 * The usage text comes from the same option table.
 */
#include "kv/gdbserver/command_line.h"

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/server_options.h"
#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

// A password typed on the command line shows as "*", as in the debug file.
std::string echoed(const std::string& argument) {
  const OptionRow* row = matching_option(argument);
  return row && row->handler == refuse_uncensor ? redacted_argument(argument) : argument;
}

}  // namespace

OptionOutcome parse_command_line(const std::vector<std::string>& arguments) {
  ServerOptions& options = server_options();
  // Cleared so that an earlier parse leaves no trace in these three flags.
  options.start_server = false;
  options.server_port_given = false;
  options.use_external_address = false;
  set_program_arguments(arguments);

  std::string echo = "Command line arguments: ";
  // The echo comes before the handlers, so it appears even when one of them ends the parsing.
  for (const std::string& argument : arguments) echo += echoed(argument) + " ";
  write_console_line(echo);

  for (const std::string& argument : arguments) {
    const OptionRow* row = matching_option(argument);
    // Unrecognized arguments are skipped without a message here.
    if (!row) continue;
    if (OptionOutcome outcome = row->handler(argument)) return outcome;
  }
  return std::nullopt;
}

void print_usage() {
  write_console_line("List of valid parameters");
  for (const OptionRow& row : option_table())
    if (!row.help.empty()) write_console_line(std::string(row.text) + " : " + std::string(row.help));
  write_console_line("");
  write_console_line("Example of a GDB Server Launch :");
  write_console_line("");
  write_console_line("kvgdbserver_console  -startserver -device=Sample_M4_Device");
}

}  // namespace kv::gdbserver
