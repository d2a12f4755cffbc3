/*
 * Turns the buffered command line into a command number. parse_command_line() substitutes script
 * parameters, matches the first word against the table and leaves the scan position behind it, so
 * that handlers can fetch their arguments with next_command_word() or remaining_command_text().
 * Line, position and command number are shared state that each parse overwrites. A line that
 * matches no command is echoed as a remark and leaves the number at 0.
 */
#include <algorithm>
#include <string>

#include "kv/kstring.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/command_handlers.h"
#include "kv/prog/command_language.h"
#include "kv/prog/command_table.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

struct ParserState {
  ShortStr255 line;
  std::size_t position = 0;  // 0-based index of the next character to scan
  std::uint16_t current_command = kCM;
};

ParserState& state() {
  static UnitState<ParserState> s;
  return *s;
}

constexpr std::size_t kParamMarkerLength = 6;  // "%PARAM"

bool is_separator(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The slash form is looked for only when the line holds no percent form. Both are six characters
// long, so one length constant serves both.
std::size_t find_param_marker(const std::string& upper) {
  const std::size_t percent = upper.find("%PARAM");
  return percent != std::string::npos ? percent : upper.find("/PARAM");
}

// "PB 1000 ; note" becomes "PB 1000". A line without a semicolon keeps its trailing blanks.
void cut_comment(ShortStr255& line) {
  const std::size_t semicolon = line.view().find(';');
  if (semicolon == std::string_view::npos) return;
  line = trim_trailing(line.view().substr(0, semicolon));
}

[[noreturn]] void halt_inactive() {
  log_blank_line();
  write_status_line("Command is inactive for this ." + std::string(kAlgorithmFamilyLetters) + "P file.");
  internal_prog_halt(kCommandInactive);
}

void echo_remark(const ShortStr255& line) {
  write_status_line("");
  write_status_line("");
  write_status_text("REM>" + line);
}

}  // namespace

std::uint16_t current_command() { return state().current_command; }
void set_current_command(std::uint16_t command) { state().current_command = command; }
const ShortStr255& parse_line() { return state().line; }

// Removes each marker together with one digit: "PB %PARAM1 5" becomes "PB  5". A marker with no
// digit after it ends the loop. A changed line gets its original text appended behind a semicolon,
// where cut_comment() later removes it.
ShortStr255 substitute_script_params(std::string_view line) {
  ShortStr255 result(line);
  for (;;) {
    const std::string upper = upper_case(result.view());
    const std::size_t at = find_param_marker(upper);
    if (at == std::string::npos || at + kParamMarkerLength >= upper.size() ||
        !is_digit(upper[at + kParamMarkerLength]))
      break;
    // Every script parameter is empty, so each pass shortens the line.
    result = std::string(result.view().substr(0, at)) +
             std::string(result.view().substr(at + kParamMarkerLength + 1));
  }
  if (result.view() == line) return result;
  return ShortStr255(result + "   ; [Script Line = " + std::string(line) + "]");
}

// Successive calls on "PB 1000 20" give PB, 1000, 20 and then an empty string, because the
// position stays behind the last word taken.
ShortStr255 next_command_word() {
  ParserState& s = state();
  const std::string_view line = s.line.view();
  while (s.position < line.size() && is_separator(line[s.position])) ++s.position;
  const std::size_t start = s.position;
  while (s.position < line.size() && !is_separator(line[s.position])) ++s.position;
  return ShortStr255(line.substr(start, s.position - start));
}

std::string remaining_command_text() {
  ParserState& s = state();
  const std::string_view line = s.line.view();
  // substr() throws when its start lies past the end; the clamp yields empty text instead.
  return trim_string(line.substr(std::min(s.position, line.size())));
}

void parse_command_line() {
  ParserState& s = state();
  // Cleared first, so a remark or an inactive command that throws leaves 0 and not the previous
  // line's command.
  s.current_command = 0;
  s.position = 0;
  s.line = substitute_script_params(command_line_buffer().view());
  if (debug_log_active()) debug_log("CMD> " + s.line);
  // Only the typed word is upper-cased, so the lower-case "uc" of an undefined user slot cannot
  // match.
  const std::string word = upper_case(next_command_word().view());
  if (word.size() == 2) {
    // The lowest slot wins if two share the same letters.
    for (std::uint16_t n = 1; n <= kCommandSlots; ++n) {
      if (command_letters(n).view() != word) continue;
      log_blank_line();
      write_status_text("CMD>" + s.line);
      // Cut after the echo: the status output shows the comment, the command's arguments do not
      // contain it.
      cut_comment(s.line);
      if (!command_active(n)) halt_inactive();
      s.current_command = n;
      return;
    }
  }
  echo_remark(s.line);
}

void reset_command_table() {
  command_handlers().drop_algorithm_settings();
  restore_default_commands();
}

}  // namespace kv::prog
