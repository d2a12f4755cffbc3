/*
 * Runs the device's reset script and the user's extra scripts after a reset, through the
 * macro-file levels. The main script comes from the device description and the extras from the
 * settings file; both go into one list, which run_reset_scripts walks in order. Scope objects set
 * the running, quiet, silent and command-running flags for a stretch and put them back however it
 * ends. A failure inside a script is turned into text, reported, and ends the walk.
 */
#include "kv/command/reset_scripts.h"

#include <exception>

#include "kv/arm/ddf_parser.h"
#include "kv/command/command_parser.h"
#include "kv/command/macro_files.h"
#include "kv/command/register_commands.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

struct ResetScripts {
  // files[0] is the main script's place and exists even when empty; the extra scripts start at
  // files[1].
  std::vector<std::string> files{std::string()};
  script_file_view_mode mode = kvsf_quiet;
  bool main_enabled = false;
  bool extras_present = false;
  bool running = false;
};

ResetScripts& state() {
  static UnitState<ResetScripts> s;
  return *s;
}

class RunningStretch {
 public:
  RunningStretch() { state().running = true; }
  ~RunningStretch() { state().running = false; }
  RunningStretch(const RunningStretch&) = delete;
  RunningStretch& operator=(const RunningStretch&) = delete;
};

// The lines of the file run although a command (the connect or RESET) runs.
class ScriptLinesMayRun {
 public:
  ScriptLinesMayRun() : outer_(engine::command_running()) { engine::set_command_running(false); }
  ~ScriptLinesMayRun() { engine::set_command_running(outer_); }
  ScriptLinesMayRun(const ScriptLinesMayRun&) = delete;
  ScriptLinesMayRun& operator=(const ScriptLinesMayRun&) = delete;

 private:
  bool outer_;
};

// Only a true argument changes the output, but the setting found at the start is put back in
// either case.
class SilentStretch {
 public:
  explicit SilentStretch(bool silent) : outer_(status_output_suppressed()) {
    if (silent) set_status_output_suppressed(true);
  }
  ~SilentStretch() { set_status_output_suppressed(outer_); }
  SilentStretch(const SilentStretch&) = delete;
  SilentStretch& operator=(const SilentStretch&) = delete;

 private:
  bool outer_;
};

// Runs the file's lines; the failure's text, or empty.
std::string run_lines(const std::string& path) {
  // Files above this level belong to the script. After an exception they are closed down to it, so
  // a macro that was already running keeps its own files.
  const std::int32_t outer = macro_level();
  const ScriptLinesMayRun lines_may_run;
  try {
    if (open_macro_file(path)) run_macro_file(outer);
    return {};
  } catch (const std::exception& e) {
    while (macro_level() > outer) close_macro_file();
    return e.what();
  } catch (...) {
    while (macro_level() > outer) close_macro_file();
    return "unknown error";
  }
}

std::string in_support_folder_when_bare(const std::string& path) {
  // A path with a folder is used as it stands; a bare name is looked for in the support folder.
  if (!just_pathname(path).empty()) return path;
  return just_pathname(get_support_folder().view()).str() + "/" + path;
}

}  // namespace

void take_device_reset_script() {
  const arm::DeviceMacroState& device = arm::device_macro_state();
  ResetScripts& s = state();
  s.mode = kvsf_quiet;
  s.main_enabled = device.device_macro_present;
  // Only the main place is replaced, so extra scripts already loaded stay in the list.
  s.files[0] = device.device_macro_present ? device.reset_script : std::string();
}

void load_reset_script_settings() {
  ResetScripts& s = state();
  const std::int32_t mode =
      GET_INI_INTEGER(kSettingsFileName, kScriptFileSection, "RESET_SCRIPT_FILE_RUN_MODE", 1);
  // Brings any number into 0 to 2. The remainder of a negative number is negative in C++, hence
  // the added 3: -1 gives 2, and 4 gives 1.
  s.mode = static_cast<script_file_view_mode>(((mode % 3) + 3) % 3);
  const std::int32_t count =
      GET_INI_INTEGER(kSettingsFileName, kScriptFileSection, "NUM_EXTRA_USER_SCRIPTFILES", 0);
  // Drops the extras of an earlier load but keeps the main script, so loading twice does not list
  // them twice.
  s.files.resize(1);
  s.extras_present = count > 0;
  for (std::int32_t n = 1; n <= count; ++n) {
    ShortStr255 path;
    GET_INI_STRING(path, kSettingsFileName, kScriptFileSection, "EXTRA_USER_SCRIPTFILE" + std::to_string(n),
                   "");
    const std::string named = trim_string(path.view());
    if (!named.empty()) s.files.push_back(named);
  }
}

bool run_reset_script_file(const std::string& path, script_file_view_mode mode) {
  host_status_blank_line();
  std::string failure;
  {
    // Quiet in both the quiet and the silent mode, so stops inside the script do not refresh the
    // display.
    const ScriptQuietStretch quiet(mode != kvsf_full);
    if (mode == kvsf_silent)
      write_status_text("Running reset script silently (" + path + ") ... ");
    else
      write_status_line("Starting reset script (" + path + ") ... ");
    // Begins after the announcement, which would otherwise be suppressed too. It ends with the
    // block, so the result below is shown again.
    const SilentStretch silent(mode == kvsf_silent);
    failure = run_lines(path);
  }
  if (mode != kvsf_silent) host_status_blank_line();
  if (!failure.empty())
    write_status_line(mode == kvsf_silent ? "failed: " + failure
                                          : "Reset script (" + path + ") failed: " + failure);
  else
    write_status_line(mode == kvsf_silent ? "Done." : "Reset script (" + path + ") completed.");
  host_status_blank_line();
  return failure.empty();
}

void run_reset_scripts() {
  ResetScripts& s = state();
  // A reset made by a script line comes back here while running is set and starts no scripts of
  // its own.
  if (s.running || (!s.main_enabled && !s.extras_present)) return;
  const RunningStretch running;
  // The command that reset the target is still the one execute_command reports on.
  const std::int32_t resetting_command = current_command();
  // A copy, because a script's commands may change the list while it is being walked.
  const std::vector<std::string> files = s.files;
  // Without the main script the walk starts at the first extra one.
  for (std::size_t i = s.main_enabled ? 0 : 1; i < files.size(); ++i) {
    const std::string path = in_support_folder_when_bare(files[i]);
    if (!valid_file_exists(path)) {
      write_status_line("Reset script file not found(" + path + ").");
      // A missing file is reported and passed over, whereas a script that fails stops those after
      // it.
      continue;
    }
    if (!run_reset_script_file(path, s.mode)) break;
  }
  // The script's own lines may have replaced the current command.
  set_current_command(resetting_command);
}

bool reset_scripts_running() { return state().running; }
void disable_main_reset_script() { state().main_enabled = false; }
const std::vector<std::string>& reset_script_files() { return state().files; }
script_file_view_mode reset_script_run_mode() { return state().mode; }
bool main_reset_script_enabled() { return state().main_enabled; }

}  // namespace kv::command
