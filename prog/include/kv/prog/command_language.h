// The programming command language: a line of a two-letter code and its
// parameters, looked up in the command table and run by command_choice.
//
//   set_command_line_buffer("PM   ; program it all");
//   command_choice();   // raises CommandException when the line halts
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::prog {

// Parses and runs the line in command_line_buffer(). A halt raises
// CommandException; the first abort request and the command-running flag
// are cleared on every way out, so a halted line leaves no abort behind.
void command_choice();

// Selects current_command() from the line: 0 when the line is no command
// (echoed as "REM>" + line); an inactive command halts with 33.
void parse_command_line();
std::uint16_t current_command();
// RE selects CM after a reset, or itself when the algorithm did not start.
void set_current_command(std::uint16_t command);
// The line being parsed (after substitution; a comment after ";" is cut off
// once the code matched).
const ShortStr255& parse_line();
// The next word after the parse position, blanks and tabs skipped.
ShortStr255 next_command_word();
// What the line holds after the parse position, blanks around it dropped.
std::string remaining_command_text();

// Each "%PARAMd" or "/PARAMd" (any case) becomes script parameter d, which
// nothing sets, so an empty text; a changed line gets
// "   ; [Script Line = " + the line as it was + "]".
ShortStr255 substitute_script_params(std::string_view line);

// Drops the algorithm file's settings and puts every slot back to its default.
void reset_command_table();

inline constexpr std::int32_t kCommunicationCheckFailed = 46;

}  // namespace kv::prog
