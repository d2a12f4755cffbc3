// MACRO, MACROSTOP, MACROSTART and MACROEND. This library shows no file
// dialogs, so a command without a file name ends as a refused dialog does,
// and a named file is taken as named.
#include <string>

#include "kv/command/command_handlers.h"
#include "kv/command/command_parser.h"
#include "kv/command/macro_files.h"
#include "kv/engine/messages.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageParameterRequiredInMacro = 36;
constexpr std::uint32_t kMessageRecordingInProgress = 31;
constexpr std::uint32_t kMessageMacrostartInMacro = 32;

// Word 2 as typed, or what the dialog gives (it gives nothing here).
bool file_name_from_user(ShortStr255& name, std::string_view title, std::string_view filter,
                         bool must_exist) {
  name = trim_string(word(2));
  if (!name.empty()) return true;
  ShortStr255 folder = working_folder();
  return must_exist ? open_file_dialog(name, title, filter, 1, folder, true)
                    : save_file_dialog(name, title, filter, 1, folder);
}

// Lets the file's lines run although the MACRO command itself still runs;
// command_running is the MACRO command's again afterwards.
class MacroLinesMayRun {
 public:
  MacroLinesMayRun() { engine::set_command_running(false); }
  ~MacroLinesMayRun() { engine::set_command_running(true); }
  MacroLinesMayRun(const MacroLinesMayRun&) = delete;
  MacroLinesMayRun& operator=(const MacroLinesMayRun&) = delete;
};

// A MACRO from the host runs its file at once; one inside a macro file only
// opens it, and the run over the files continues with it. A command that
// ends the run by an exception leaves none of this run's files open.
void run_opened_file() {
  const std::int32_t outer = macro_level() - 1;
  const MacroLinesMayRun lines_may_run;
  try {
    run_macro_file(outer);
  } catch (...) {
    while (macro_level() > outer) close_macro_file();
    throw;
  }
}

char recording_mode() {
  if (word_count() > 2 && word(3).size() == 1) return upcase_char(word(3).front());
  return 'X';
}

void start_recording(const ShortStr255& name, bool append, std::string_view started) {
  const std::string error = start_macro_recording(name.str(), append);
  write_status_line(error.empty() ? std::string(started) : "File Error : " + error);
}

}  // namespace

void macro_command() {
  const bool inside_macro = gui_status().macro_running();
  if (inside_macro && word_count() < 2) return engine::show_message(kMessageParameterRequiredInMacro);
  if (macro_level() >= kMaxMacroLevels)
    return write_status_line("Too many script files nested ... Command ignored");
  ShortStr255 name;
  if (!file_name_from_user(name, "Specify MACRO File to Execute",
                           "Macro/Script File (*.mac) | *.mac;*.duv;*.scr", true))
    return write_status_line("Macro aborted - No file specified.");
  find_program_file(name);
  if (open_macro_file(name.view()) && !inside_macro) run_opened_file();
}

void macro_stop_command() { close_all_macro_files(); }

void macro_start_command() {
  if (macro_level() > 0) return engine::show_message(kMessageMacrostartInMacro);
  if (gui_status().macro_recording()) return engine::show_message(kMessageRecordingInProgress);
  ShortStr255 name;
  if (!file_name_from_user(name, "Specify MACRO File to Record", "Macro/Script File (*.mac) | *.mac", false))
    return write_status_line("Macro recording aborted - No file specified.");
  const std::string started = "Macro recording started.(" + name.str() + ")";
  if (!valid_file_exists(name.view())) return start_recording(name, false, started);
  switch (recording_mode()) {
    case 'A':
      return start_recording(name, true, "Macro recording started. Appending to file.");
    case 'R':
      return start_recording(name, false, started);
    default:
      // The overwrite/append/cancel question has no answer without a dialog.
      return write_status_line("Macro recording canceled. File not open.");
  }
}

void macro_end_command() {
  if (!gui_status().macro_recording()) return write_status_line("Error : Macro recording not in progress.");
  const std::string error = end_macro_recording();
  write_status_line(error.empty() ? "Macro recording ended." : "Error while closing file - " + error);
}

}  // namespace kv::command
