/*
 * Sends status text and error messages to the host and to the status window. Text is made
 * printable first, and the quiet flag holds text and messages back from both, while
 * write_status_text still logs the original text. show_message turns an error code into its
 * message, except for 98 and 99, which announce the stored address instead.
 */
#include "kv/prog/status_output.h"

#include <string>

#include "kv/engine/messages.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/prog/status_window.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

struct StatusOutputState {
  bool quiet = false;
  std::uint32_t error_position = 0;
};

StatusOutputState& state() {
  static UnitState<StatusOutputState> s;
  return *s;
}

// Replaces each byte outside 32..126 with one space, so the length stays the same: a tab becomes
// one space, a two-byte UTF-8 character becomes two.
std::string printable(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
  return s;
}

void to_window(const std::string& text) { status_window_message(StatusWindowKind::line, true, text, " "); }

}  // namespace

bool status_quiet() { return state().quiet; }
void set_status_quiet(bool on) { state().quiet = on; }
void set_error_position_word(std::uint32_t address) { state().error_position = address; }

void write_status_line(std::string_view text) {
  if (state().quiet) return;
  const std::string shown = printable(text);
  to_window(shown);
  host_status_writeln(shown);
}

void write_status_text(std::string_view text) {
  if (debug_log_active()) debug_log("WRITE_TO_DEBUG: " + std::string(text));
  if (state().quiet) return;
  const std::string shown = printable(text);
  to_window(shown);
  host_status_write(shown);
}

void log_blank_line() { host_status_blank_line(); }

void show_message(std::int32_t code) {
  if (state().quiet) return;
  if (code == 98 || code == 99) {
    // Written without a line end, so that the next output can follow on the same line; the address
    // is the one last given to set_error_position_word.
    const std::string location = "At location " + hex_long(state().error_position) + " - ";
    host_error_write(location);
    write_status_text(location);
    return;
  }
  // The debugger's table: any code outside 1..66 gives message 8.
  const std::string_view text = engine::debugger_message(static_cast<std::uint32_t>(code));
  host_error_writeln(text);
  write_status_line(text);
}

}  // namespace kv::prog
