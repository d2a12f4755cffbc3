// LOGFILE, LF, _LFR and CAPTURE: the user's log file, and SNAPSHOT into it.
// This library shows no file dialogs, so a command without a file name ends
// as a refused dialog does, a named file is taken as named, and the question
// about an existing file has no answer unless the mode is given.
#include <optional>
#include <string>

#include "kv/command/command_parser.h"
#include "kv/command/ui_commands.h"
#include "kv/engine/messages.h"
#include "kv/engine/user_log_file.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"

namespace kv::command {
namespace {

constexpr std::uint32_t kMessageParameterRequiredInMacro = 36;
constexpr std::uint32_t kMessageNoLogFile = 48;
constexpr std::size_t kSnapshotStars = 78;
// The answers follow the order of the dialog's buttons, so reordering the buttons means
// renumbering these.
constexpr std::int32_t kOverwrite = 1;
constexpr std::int32_t kAppend = 2;
constexpr std::int32_t kCancel = 3;
constexpr const char* kCanceled = "Logfile command canceled. File not open.";

// Word 2 wins when it is not blank; otherwise the dialog decides, and false means there is no name
// to open.
bool file_name_from_user(ShortStr255& name) {
  name = trim_string(word(2));
  if (!name.empty()) return true;
  ShortStr255 folder = working_folder();
  return save_file_dialog(name, "Specify output LOG file!", "Kelvane Logfile (*.log) | *.log", 1, folder);
}

// Word 3 counts when it is a single character, in either case; a longer word such as APPEND is
// passed over. Without a mode a macro gets 'R', so it is not held up by a question, and a typed
// command gets 'X', which leads to the question.
char mode_for_existing_file() {
  if (word_count() > 2 && word(3).size() == 1) return upcase_char(word(3).front());
  return gui_status().macro_running() ? 'R' : 'X';
}

// A letter other than A or R also leads to the question. An answer that is neither overwrite nor
// append gives no mode, and the caller then opens nothing.
std::optional<engine::LogFileMode> ask_about_existing_file() {
  switch (mode_for_existing_file()) {
    case 'A':
      return engine::LogFileMode::append;
    case 'R':
      return engine::LogFileMode::replace;
    default:
      break;
  }
  switch (hostlink::show_choice_dialog(
      "Logfile Already Exists!",
      "The specified file already exists. Do you want to Overwrite the file, Append "
      "to the file, or Cancel the Operation?",
      "&Overwrite", "&Append", "&Cancel", kCancel)) {
    case kOverwrite:
      return engine::LogFileMode::replace;
    case kAppend:
      return engine::LogFileMode::append;
    default:
      return std::nullopt;
  }
}

void close_log_file() {
  const std::string error = engine::close_user_log_file();
  write_status_line(error.empty() ? "Log file closed." : "Error while closing file - " + error);
}

// An empty error text means success; the closing side follows the same convention.
void open_log_file(const std::string& name, engine::LogFileMode mode) {
  const std::string error = engine::open_user_log_file(name, mode);
  if (!error.empty()) return write_status_line("File Error : " + error);
  write_status_line(mode == engine::LogFileMode::append ? "Appending to log file " + name
                                                        : "Opening log file " + name);
}

}  // namespace

// Works as a switch: with a log open it closes that log and ignores a file name given with the
// command. Changing files therefore takes two commands.
void logfile_command(bool replace_existing) {
  if (engine::user_log_file_open()) return close_log_file();
  if (gui_status().macro_running() && word_count() < 2)
    return engine::show_message(kMessageParameterRequiredInMacro);
  ShortStr255 name;
  if (!file_name_from_user(name)) return write_status_line(kCanceled);
  // A file that does not exist yet is opened in replace mode too, as there is nothing to keep and
  // so nothing to ask.
  if (replace_existing || !valid_file_exists(name.view()))
    return open_log_file(name.str(), engine::LogFileMode::replace);
  const std::optional<engine::LogFileMode> mode = ask_about_existing_file();
  if (!mode) return write_status_line(kCanceled);
  open_log_file(name.str(), *mode);
}

// Writes a line of 78 stars to the open log; without one, message 48 is shown instead.
void snapshot_command() {
  if (!engine::user_log_file_open()) return engine::show_message(kMessageNoLogFile);
  engine::log_snapshot_line(std::string(kSnapshotStars, '*'));
}

}  // namespace kv::command
