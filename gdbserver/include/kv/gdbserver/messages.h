// The server's message output: every console line of the server goes
// through write_message (by level) or write_console_line.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::gdbserver {

// The eight message levels and what each is for.
enum class MessageLevel : std::uint8_t {
  plain = 0,         // on: the text
  packet_trace = 1,  // off: an empty line, then the text with bytes outside 32..126 as "."
  command = 2,       // off: "CMD>" + text
  time_stamped = 3,  // off: date and time + " " + text, then an empty line
  error = 4,         // on: "KV-ERROR: " + text
  skip_first = 5,    // off: the text without its first character
  detail = 6,        // off: the text
  debug = 7,         // off: "DEBUG : " + text
};
inline constexpr int kMessageLevelCount = 8;

void write_message(MessageLevel level, std::string_view text);
// Copies the line into the debug log when that is switched on; a line feed
// inside the text shows as a blank.
void write_console_line(std::string_view text);
// An empty line, "Kelvane GDB Launch Failure : " + text, an empty line,
// whatever the level switches say.
void report_launch_failure(std::string_view text);

void set_message_level(MessageLevel level, bool on);
bool message_level_on(MessageLevel level);
// What the debug-output options switch on: every level, and console lines
// copied into the debug log.
void enable_debug_output();
bool console_copied_to_log();

}  // namespace kv::gdbserver
