// Process-wide state shared by the units of one library copy, program
// termination and the lookups of files named by the user.
#include "kv/gui_decl.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/ini_file.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv {
namespace {

// One slot for each core number from 0 to 255.
constexpr std::size_t kRunPendingSlots = 256;

struct GlobalState {
  Tgui_status status;
  std::array<std::uint8_t, kRunPendingSlots> run_pending{};
  bool terminate = false;
  bool command_stop = false;
  bool command_stop_2 = false;
  bool macro_stop = false;
  ShortStr255 working_folder;
  bool path_check = false;
  std::vector<std::string> source_paths;
  std::uint32_t highest_address = 0xFFFFFFFF;
  // Follows from highest_address (0xFFFFFFFF needs 8 hex digits); set_highest_target_address keeps
  // the two in step.
  int address_digits = 8;
};

GlobalState& state() {
  static UnitState<GlobalState> s;
  return *s;
}

// The sort order of source_paths. Insertion searches by it, so the list must not be ordered in
// another way.
bool less_ignoring_case(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return upcase_char(x) < upcase_char(y); });
}

bool folder_exists(const std::string& folder) {
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

ShortStr255 support_folder_without_delimiter() {
  ShortStr255 folder = get_support_folder();
  std::string_view v = folder.view();
  // A lone delimiter, the root folder, is kept, since cutting it would leave an empty name.
  if (v.size() > 1 && v.back() == kPathDelimiter) v.remove_suffix(1);
  return ShortStr255(v);
}

// Adds a delimiter only where the folder does not end in one: "/a" and "/a/" both give "/a/b" for
// file "b".
std::string in_folder(std::string_view folder, std::string_view file) {
  std::string path(folder);
  if (path.empty() || path.back() != kPathDelimiter) path += kPathDelimiter;
  path += file;
  return path;
}

}  // namespace

void Tgui_status::set_logfile_open(bool value) noexcept {
  if (logfile_open_ != value) logfile_open_ = value;
}
void Tgui_status::set_macro_recording(bool value) noexcept {
  if (macro_recording_ != value) macro_recording_ = value;
}
void Tgui_status::set_macro_running(bool value) noexcept {
  if (macro_running_ != value) macro_running_ = value;
}

Tgui_status& gui_status() { return state().status; }

// Reads the slot of the current core, whereas the setter takes any core number. Numbers beyond the
// table read as 0 and are ignored when set.
std::uint8_t get_core_pending_flag() {
  std::uint32_t core = arm_current_core();
  return core < kRunPendingSlots ? state().run_pending[core] : 0;
}

void set_core_pending_flag(std::uint32_t core, std::uint8_t value) {
  if (core < kRunPendingSlots) state().run_pending[core] = value;
}

bool terminate_flag() { return state().terminate; }
void set_terminate_flag(bool value) { state().terminate = value; }
bool command_stop_flag() { return state().command_stop; }
void set_command_stop_flag(bool value) { state().command_stop = value; }
bool command_stop_flag_2() { return state().command_stop_2; }
void set_command_stop_flag_2(bool value) { state().command_stop_2 = value; }
bool macro_stop_flag() { return state().macro_stop; }
void set_macro_stop_flag(bool value) { state().macro_stop = value; }

ShortStr255 working_folder() { return state().working_folder; }
void set_working_folder(std::string_view folder) { state().working_folder = folder; }
bool path_check_enabled() { return state().path_check; }
void set_path_check_enabled(bool on) { state().path_check = on; }

void add_source_path(std::string_view folder) {
  if (folder.empty()) return;
  std::vector<std::string>& paths = state().source_paths;
  std::string item(folder);
  // Finds the first entry not less than the new one. A duplicate can only be there, so one
  // comparison settles it, and inserting there keeps the list sorted. Of two spellings that differ
  // in case, the first one added stays.
  auto at = std::lower_bound(paths.begin(), paths.end(), item, less_ignoring_case);
  if (at != paths.end() && equal_ignoring_case(*at, item)) return;
  paths.insert(at, std::move(item));
}

// Adds to the list without clearing it. "b;;A" is cut into "b", "" and "A"; add_source_path drops
// the empty piece, and an empty list ends up as "A", "b".
void add_source_paths(std::string_view delimited) {
  std::size_t start = 0;
  while (start <= delimited.size()) {
    std::size_t end = delimited.find(';', start);
    if (end == std::string_view::npos) end = delimited.size();
    add_source_path(delimited.substr(start, end - start));
    start = end + 1;
  }
}

void clear_source_paths() { state().source_paths.clear(); }
std::vector<std::string> source_paths() { return state().source_paths; }

// Gives the folders in sorted order, in the form that add_source_paths reads.
std::string source_paths_text() {
  std::string text;
  for (const std::string& folder : state().source_paths) {
    if (!text.empty()) text += ';';
    text += folder;
  }
  return text;
}

// Hex digits needed for the address, but at least 4: 0xFFFF gives 4, 0x10000 gives 5, and
// 0x10000000 and above give 8.
int address_digits_for(std::uint32_t highest_address) {
  if (highest_address < 0x10000) return 4;
  if (highest_address < 0x100000) return 5;
  if (highest_address < 0x1000000) return 6;
  if (highest_address < 0x10000000) return 7;
  return 8;
}

int address_digit_count() { return state().address_digits; }
std::uint32_t highest_target_address() { return state().highest_address; }

void set_highest_target_address(std::uint32_t address) {
  state().highest_address = address;
  state().address_digits = address_digits_for(address);
}

// Tests the folder part only, not whether the file exists. With the check switched off every path
// passes, and a path without a folder part passes too. Exceptions end here as false, so callers
// need no handler.
bool check_path(std::string_view path, bool report_errors) {
  if (!state().path_check) return true;
  try {
    ShortStr255 folder = just_pathname(path);
    if (folder.empty() || folder_exists(folder.str())) return true;
    if (report_errors) write_status_line("Error : Invalid Path.(" + std::string(path) + ")");
    return false;
  } catch (...) {
    if (report_errors)
      write_status_line("Error - Exception occured while reading path.(" + std::string(path) + ").");
    return false;
  }
}

bool find_program_file(std::string& name) {
  // The file name is a mere filler that lets check_path see the working folder; no such file has
  // to exist. If the folder is gone, the support folder replaces it for later lookups as well.
  // With path checking off, no replacement takes place.
  if (!check_path(in_folder(state().working_folder, "test.tst"), false))
    state().working_folder = support_folder_without_delimiter();
  std::string trimmed = trim_string(name);
  // A name with a folder in it is tested as given and not searched for; `name` stays unchanged.
  if (trimmed.find(kPathDelimiter) != std::string::npos) return valid_file_exists(trimmed);
  // The working folder takes precedence over the support folder. Only a hit here rewrites `name`
  // to the full path.
  for (const ShortStr255& folder : {state().working_folder, support_folder_without_delimiter()}) {
    std::string candidate = in_folder(folder, trimmed);
    if (valid_file_exists(candidate)) {
      name = candidate;
      return true;
    }
  }
  // Last resort: the name as given, which the system resolves against the process's current
  // directory.
  return valid_file_exists(name);
}

bool find_program_file(ShortStr255& name) {
  std::string text = name.str();
  const bool found = find_program_file(text);
  name = text;
  return found;
}

// Any folder in `name` is ignored. The search runs in the list's sorted order, not in the order of
// adding, and the first hit wins; an empty result means not found.
void find_in_source_paths(ShortStr255& result, std::string_view name) {
  // Copied before `result` is written, so `name` may be a view into `result`.
  ShortStr255 file = just_filename(name);
  for (const std::string& folder : state().source_paths) {
    std::string candidate = in_folder(folder, file);
    if (valid_file_exists(candidate)) {
      result = candidate;
      return;
    }
  }
  result.clear();
}

// Never returns normally. The flags are set before the throw, so code that polls them still sees
// the stop request if a handler further up catches the exception. They are not cleared here.
void terminate_program() {
  if (debug_log_active()) debug_log("terminate_program");
  GlobalState& s = state();
  s.terminate = true;
  s.command_stop = true;
  s.command_stop_2 = true;
  s.macro_stop = true;
  const auto& set_exception_flag = host_callbacks().set_exception_flag;
  if (set_exception_flag) set_exception_flag();
  throw CommandException("Exiting Application...");
}

void init_global_state() {
  GlobalState& s = state();
  // Must be on before the call below, because check_path accepts everything while it is off. If
  // the support folder itself fails the test, checking is switched off again.
  s.path_check = true;
  if (!check_path(get_support_folder(), false)) s.path_check = false;
  s.working_folder = support_folder_without_delimiter();
  set_highest_target_address(0xFFFFFFFF);
}

}  // namespace kv
