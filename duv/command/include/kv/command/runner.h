// The command runner: one line of the command language at a time. A line
// that arrives while a command runs is not run; it raises the abort request
// (key_pending of the shared units) that waiting commands poll.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::command {

// Runs a line that may begin with a core name; the core current before is
// current again afterwards, however the command ends.
void execute_command_line(std::string_view line);
// Runs one command: `line` without a core-name prefix, `full_line` as
// received (stored for the commands that read the raw line, and recorded).
// A CommandException passes; any other exception of the run time becomes a
// "WARNING!!!! = " status line.
void process_command_line(std::string_view line, std::string_view full_line);

// The pending key code (always 0) when an abort was requested, else a blank;
// clears the request.
char read_key();

}  // namespace kv::command
