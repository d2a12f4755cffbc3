/*
 * Turns messages into console lines, each level with its own prefix or layout, and drops those
 * whose level is switched off. The switches and the copy-to-log flag share one static record. Text
 * goes from write_message through write_console_line, which copies it to the debug log if asked
 * and then hands it to the console sink. Launch failures and direct calls of write_console_line
 * skip the level test, so they show whatever the switches say.
 */
#include "kv/gdbserver/messages.h"

#include <array>
#include <ctime>
#include <string>

#include "kv/gdbserver/console.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

struct MessageState {
  // The position is the numeric value of the level; at the start only positions 0 and 4 are on.
  std::array<bool, kMessageLevelCount> level_on{true, false, false, false, true, false, false, false};
  bool copy_to_log = false;
};

MessageState& state() {
  static UnitState<MessageState> s;
  return *s;
}

// The remainder keeps an out-of-range level inside the array: a value equal to kMessageLevelCount
// lands on 0.
std::size_t index_of(MessageLevel level) { return static_cast<std::size_t>(level) % kMessageLevelCount; }

// Packet bytes are shown only where they print.
std::string printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Space (32) and the tilde (126) are the outermost characters kept; a byte such as 3 or 200
    // becomes a dot.
    if (byte < 32 || byte > 126) c = '.';
  }
  return shown;
}

std::string local_date_and_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // strftime returns 0 when the text does not fit, which gives an empty string here.
  const std::size_t length = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, length);
}

}  // namespace

void write_message(MessageLevel level, std::string_view text) {
  if (!message_level_on(level)) return;
  switch (level) {
    case MessageLevel::plain:
    case MessageLevel::detail:
      write_console_line(text);
      break;
    case MessageLevel::packet_trace:
      write_console_line("");
      write_console_line(printable(text));
      break;
    case MessageLevel::command:
      write_console_line("CMD>" + std::string(text));
      break;
    case MessageLevel::time_stamped:
      write_console_line(local_date_and_time() + " " + std::string(text));
      write_console_line("");
      break;
    case MessageLevel::error:
      write_console_line("KV-ERROR: " + std::string(text));
      break;
    case MessageLevel::skip_first:
      // The guard is needed because substr(1) throws on an empty view.
      write_console_line(text.empty() ? text : text.substr(1));
      break;
    case MessageLevel::debug:
      write_console_line("DEBUG : " + std::string(text));
      break;
  }
}

void write_console_line(std::string_view text) {
  // The log receives the text as given, before line breaks are replaced for the console.
  if (state().copy_to_log) debug_log(text);
  std::string line(text);
  // Line breaks become spaces, so one call gives one console line: "a\nb" is shown as "a b".
  for (char& c : line)
    if (c == '\n') c = ' ';
  console_sink().write_line(line);
}

void report_launch_failure(std::string_view text) {
  write_console_line("");
  write_console_line("Kelvane GDB Launch Failure : " + std::string(text));
  write_console_line("");
}

void set_message_level(MessageLevel level, bool on) { state().level_on[index_of(level)] = on; }

bool message_level_on(MessageLevel level) { return state().level_on[index_of(level)]; }

// Besides opening each level, this starts the copy to the log, which set_message_level cannot do.
void enable_debug_output() {
  state().level_on.fill(true);
  state().copy_to_log = true;
}

bool console_copied_to_log() { return state().copy_to_log; }

}  // namespace kv::gdbserver
