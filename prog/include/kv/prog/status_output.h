// Status output of the programming engine: every message for the user goes
// through write_status_line or write_status_text, to the host's status output
// (class "U") and, while it is shown, the status window. Characters outside
// 32..126 become blanks. While the quiet flag is set nothing is written.
// This library keeps no log-file copy of its status output.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/short_str.h"

namespace kv::prog {

void write_status_line(std::string_view text);
// No line end, so the next output continues the line. With the debug log on
// it first logs "WRITE_TO_DEBUG: " + text, also while quiet.
void write_status_text(std::string_view text);
// An empty information line to the host.
void log_blank_line();

// Codes 1..66: that message to the host's error output and as a status line.
// 98 and 99: "At location " + the error position word + " - ", without line
// end (the caller writes the reason next). Any other code: message 8.
void show_message(std::int32_t code);

bool status_quiet();
void set_status_quiet(bool on);
// The target address the last message with codes 98 and 99 names.
void set_error_position_word(std::uint32_t address);

inline constexpr std::string_view kVersionText = "Version 6.83.00.00         ";

}  // namespace kv::prog
