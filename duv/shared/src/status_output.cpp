// Status output: the user's command log file and the host's status lines.
#include <string>

#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv {
namespace {

struct StatusOutputState {
  StatusLogFile* log_file = nullptr;
  bool suppressed = false;
};

StatusOutputState& state() {
  static UnitState<StatusOutputState> s;
  return *s;
}

std::string without_codes_1_to_3(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c < 1 || c > 3) s += c;
  return s;
}

// Each byte outside 32 to 126 becomes one space, so the length stays the same; a two-byte UTF-8
// character turns into two spaces.
std::string printable(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
  return s;
}

// Needs both an attached file object and the GUI's open flag; clearing the flag alone is enough to
// stop logging.
bool log_file_open() { return state().log_file != nullptr && gui_status().logfile_open(); }

void close_log_file_after_error() {
  // The flag must be cleared before the message is written: write_status_line would otherwise try
  // the failing file again and end up back here without end.
  gui_status().set_logfile_open(false);
  status_blank_line();
  write_status_line("Error in Logfile - Closing");
  state().log_file->close();
}

}  // namespace

void set_status_log_file(StatusLogFile* file) { state().log_file = file; }

void set_status_output_suppressed(bool on) { state().suppressed = on; }
bool status_output_suppressed() { return state().suppressed; }

void status_blank_line() { host_status_blank_line(); }

void write_status_line(std::string_view text) {
  if (state().suppressed) return;
  if (log_file_open() && !state().log_file->write(without_codes_1_to_3(text), true))
    close_log_file_after_error();
  // The host still gets the line when the log file fails, after the error message.
  host_status_writeln(printable(text));
}

void write_status_text(std::string_view text) {
  // Traced before the suppression test, so suppressed text still appears in the debug log.
  if (debug_log_active()) debug_log("WRITE_TO_DEBUG: " + std::string(text));
  if (state().suppressed) return;
  if (log_file_open()) {
    std::string copy = without_codes_1_to_3(text);
    // A backspace followed by one character redraws a position on a screen but would pile up in a
    // file, so the log file gets empty text instead. The host receives the pair through printable,
    // with the backspace as a space.
    if (copy.size() == 2 && copy[0] == '\b') copy.clear();
    if (!state().log_file->write(copy, false)) {
      close_log_file_after_error();
      status_blank_line();
    }
  }
  host_status_write(printable(text));
}

}  // namespace kv
