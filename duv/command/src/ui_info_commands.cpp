// The smaller UI commands: BELL, SOURCEPATH, SHOWPOPUP, TEST, DEBUG1 and
// DEBUGINT with its interpreter trace file.
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "kv/command/argument.h"
#include "kv/command/command_parser.h"
#include "kv/command/ui_commands.h"
#include "kv/dbinfo/diagnostic_file.h"
#include "kv/dbinfo/per_core.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/time_base.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageInvalidValue = 1;
constexpr std::uint32_t kMessageAbortedByUser = 55;
constexpr std::size_t kPopupTextLimit = 255;
constexpr const char* kInterpreterTraceName = "ieee695.dat";

// No routine writes into the interpreter trace: its file only gets the
// closing line when the trace ends (a second DEBUGINT, or the library's end).
void end_interpreter_trace(std::optional<dbinfo::DiagnosticFile>& file) noexcept {
  // With no file open there is nothing to do, so the function may be called repeatedly; the
  // closing line is written once per file.
  if (!file) return;
  try {
    // Microseconds become milliseconds, cut to 32 bits, so the stamp starts again from 0 after
    // about 49.7 days.
    const auto stamp = static_cast<std::uint32_t>(get_time_microseconds() / 1000);
    file->write_line("[" + hex_long(stamp).str() + "]    Done.\r");
    file->close();
  } catch (...) {
    // The trace is ending with the library; a full disk must not stop that.
  }
  // Also reached after a failed write, so a later call does not try the same file again.
  file.reset();
}

struct InterpreterTrace {
  InterpreterTrace() = default;
  // Not copyable, because the destructor ends the trace and a second owner would end it twice.
  InterpreterTrace(const InterpreterTrace&) = delete;
  InterpreterTrace& operator=(const InterpreterTrace&) = delete;
  ~InterpreterTrace() { end_interpreter_trace(file); }
  std::optional<dbinfo::DiagnosticFile> file;
};

InterpreterTrace& interpreter_trace() {
  // The clean-up function and the destructor may both run; the second finds the optional empty and
  // does nothing.
  static UnitState<InterpreterTrace> s{[](InterpreterTrace& trace) { end_interpreter_trace(trace.file); }};
  return *s;
}

void ring_bell() {}

// Each item trimmed and without one trailing delimiter; empty items are dropped.
void add_typed_source_paths(std::string_view text) {
  std::size_t start = 0;
  // For "a;;b" start goes 0, 2, 3 and then 5, past the size of 4, giving "a", an empty item and
  // "b". The <= lets a text ending in ";" yield one last empty item, which is dropped below.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string item = trim_string(text.substr(start, end - start));
    // The size test keeps an item that is nothing but the delimiter, which would otherwise become
    // empty and be lost.
    if (item.size() > 1 && item.back() == kPathDelimiter) item.pop_back();
    if (!item.empty()) add_source_path(item);
    start = end + 1;
  }
}

void explain_source_paths() {
  write_status_line(
      "The sourcepath is a string that consists of multiple directory paths, separated by semicolons. "
      "Maximum length is 250 characters.");
  write_status_line(
      "Sourcepath can be specified multiple times from the status window or from a macro file.");
  write_status_line(
      "Example: sourcepath "
      "C:\\MyProject\\src\\module1;C:\\MyProject\\src\\module2;C:\\MyProject\\src\\module3;");
  write_status_line(
      "Result: C:\\MyProject\\src\\module1 and C:\\MyProject\\src\\module2 and C:\\MyProject\\src\\module3 "
      "are "
      "added to the list.");
  write_status_line("");
  write_status_line("List of source paths: ");
  for (const std::string& folder : source_paths()) write_status_line(folder);
}

// Drops the first word and one blank: "SHOWPOPUP Hello there" gives "Hello there". Without a blank
// the result is empty. The limit counts characters after the blank, and npos means no limit;
// further leading blanks stay.
std::string text_after_first_blank(std::string_view text, std::size_t limit) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(text.substr(blank + 1, limit));
}

}  // namespace

void bell_command() {
  // BELL without a count rings once, before the argument is looked at.
  if (word_count() < 2) return ring_bell();
  if (argument_error()) return engine::show_message(kMessageInvalidValue);
  const auto times = static_cast<std::int32_t>(argument_value());
  // A count of zero, or one that turns negative in the cast, skips the loop.
  for (std::int32_t n = 0; n < times; ++n) {
    // Checked before each ring, so a key press ends a long count early.
    if (key_pressed()) return engine::show_message(kMessageAbortedByUser);
    ring_bell();
  }
}

void sourcepath_command() {
  // The whole rest of the line is used, not word(2), so folders with blanks in their names stay in
  // one piece.
  if (word_count() > 1)
    add_typed_source_paths(trim_string(text_after_first_blank(command_line(), std::string_view::npos)));
  else
    explain_source_paths();
  engine::request_refresh();
}

void showpopup_command() {
  hostlink::show_choice_dialog("Kelvane Information Popup",
                               text_after_first_blank(parsed_text(), kPopupTextLimit), "OK", "", "", 1);
}

void test_command() { write_status_line("Source Path = " + working_folder().str()); }

void debug1_command() { dbinfo::set_load_dump_enabled(true); }

void debugint_command() {
  // Turned on first, so the load dump stays enabled even if the trace file cannot be created.
  debug1_command();
  try {
    InterpreterTrace& trace = interpreter_trace();
    // The earlier trace must be finished before the file of the same name is created again.
    end_interpreter_trace(trace.file);
    // An empty result leaves the trace without a file and prints nothing; a thrown error is
    // reported below. Either way the command returns normally.
    if (std::optional<dbinfo::DiagnosticFile> file = dbinfo::DiagnosticFile::create(kInterpreterTraceName))
      trace.file.emplace(std::move(*file));
  } catch (const std::exception& error) {
    write_status_line("File Error : " + std::string(error.what()));
  }
}

}  // namespace kv::command
