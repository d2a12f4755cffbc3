// Settings through the host, the direct INI readers, and the support folder.
#include "kv/host_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "kv/dyn_lib.h"
#include "kv/host_services.h"
#include "kv/ini_file.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/trusted_path.h"
#include "kv/unit_state.h"

namespace kv {
namespace {

// Resolves where settings and libraries live, then reads and writes INI values by two routes.
// GET_INI and PUT_INI calls turn the file name into a path with complete_settings_file_name and
// pass it to the host; the two _REAL readers open the file themselves through IniFile. A bare file
// name lands in the support folder: the accepted override if one is set, otherwise a subfolder
// beside the host. That override is shared state, so changing it moves later bare-name lookups and
// library searches too. Library lookup starts from the same folder but checks it again before
// offering a path from it.
constexpr const char* kSupportSubfolder = "dbgplug/Kelvane/";
constexpr const char* kReadFailure = "Error reading from INI File";

struct HostSettingsState {
  ShortStr255 support_folder_override;
};

// The static is built on the first call, so code running during start-up does not depend on the
// initialisation order between source files.
HostSettingsState& state() {
  static UnitState<HostSettingsState> s;
  return *s;
}

// Why an override folder may not be used, or empty when it may. Libraries are
// loaded from it, so nobody but root and this user may be able to change it.
std::string override_refusal(const std::string& folder) {
  // front() needs a non-empty string; set_support_folder_override handles blank text before it
  // calls here.
  if (folder.front() != kPathDelimiter) return "not an absolute path";
  struct stat info {};
  // stat follows links, so the checks below judge the folder a link leads to, not the link itself.
  if (::stat(folder.c_str(), &info) != 0) return "does not exist";
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  // One of the two bits is enough to refuse: mode 0775 fails on the group bit, 0755 passes.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by group or others";
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return "owned by another user";
  return {};
}

// Runs inside the callers' catch blocks, so an exception from the status line is swallowed here;
// the trace line is still attempted after that.
void report_failure(const std::string& trace_line) {
  try {
    host_status_writeln(kReadFailure);
  } catch (...) {
  }
  if (debug_log_active()) debug_log(trace_line);
}

// Formats a call for the trace, as in GET_INI_INTEGER(path,section,key,5). The readers append "="
// and the value they return.
std::string call_text(std::string_view routine, std::string_view file, std::string_view section,
                      std::string_view key, std::string_view value) {
  return std::string(routine) + "(" + std::string(file) + "," + std::string(section) + "," +
         std::string(key) + "," + std::string(value) + ")";
}

enum class FileRead { ok, absent, failed };

// Reads the INI file; a file that does not exist reads as empty.
FileRead load_ini(const std::string& path, IniFile& ini) {
  struct stat info {};
  // Any stat failure counts as absent, not just a missing file, and leaves ini as the caller
  // passed it.
  if (::stat(path.c_str(), &info) != 0) return FileRead::absent;
  std::optional<IniFile> loaded = IniFile::load(path);
  if (!loaded) return FileRead::failed;
  ini = std::move(*loaded);
  return FileRead::ok;
}

}  // namespace

// Both branches end in a delimiter, since kSupportSubfolder has its own;
// complete_settings_file_name appends a bare name directly and depends on that. An override of
// "/opt/kv" comes back as "/opt/kv/".
ShortStr255 get_support_folder() {
  const ShortStr255& override_folder = state().support_folder_override;
  if (!override_folder.empty()) {
    ShortStr255 folder = override_folder;
    if (folder.view().back() != kPathDelimiter) folder += kPathDelimiter;
    return folder;
  }
  ShortStr255 base = add_path_delimiter(just_pathname(host_get_folder()));
  return ShortStr255(base + kSupportSubfolder);
}

// Blank text removes the override and counts as success. A refused folder returns false and leaves
// the earlier override in force, so a failed call changes nothing.
bool set_support_folder_override(std::string_view folder) {
  std::string text = trim_string(folder);
  if (text.empty()) {
    state().support_folder_override.clear();
    return true;
  }
  std::string refusal = override_refusal(text);
  if (!refusal.empty()) {
    debug_log("Support folder override refused (" + refusal + "): " + text);
    return false;
  }
  state().support_folder_override = text;
  return true;
}

ShortStr255 support_folder_override() { return state().support_folder_override; }

std::string get_temp_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one, which also keeps back() below off an empty
  // string.
  if (tmpdir == nullptr || *tmpdir == '\0') return "/tmp/";
  std::string folder(tmpdir);
  if (folder.back() != kPathDelimiter) folder += kPathDelimiter;
  return folder;
}

ShortStr255 complete_settings_file_name(std::string_view file) {
  // One delimiter anywhere makes the name a path that is used as given, even a relative one:
  // "sub/a.ini" stays as it is, while "a.ini" goes under the support folder.
  if (file.find(kPathDelimiter) != std::string_view::npos) return ShortStr255(file);
  return ShortStr255(get_support_folder() + file);
}

void GET_INI_STRING(ShortStr255& result, std::string_view file, std::string_view section,
                    std::string_view key, std::string_view default_value, bool) {
  ShortStr255 path = complete_settings_file_name(file);
  try {
    result = host_read_setting(path, section, key, default_value);
  } catch (...) {
    // The default must be stored before the report, because the trace line prints result.
    result = default_value;
    report_failure(call_text("GET_INI_STRING", path, section, key, default_value) + "=" + result.str());
  }
}

std::int32_t GET_INI_INTEGER(std::string_view file, std::string_view section, std::string_view key,
                             std::int32_t default_value, bool) {
  ShortStr255 path = complete_settings_file_name(file);
  try {
    return host_read_setting_integer(path, section, key, default_value);
  } catch (...) {
    std::string shown = std::to_string(default_value);
    report_failure(call_text("GET_INI_INTEGER", path, section, key, shown) + "=" + shown);
    return default_value;
  }
}

bool GET_INI_BOOLEAN(std::string_view file, std::string_view section, std::string_view key,
                     bool default_value, bool) {
  return host_read_setting_boolean(complete_settings_file_name(file), section, key, default_value);
}

// Nothing is returned, so a failed write shows only in the host status line and the debug log.
void PUT_INI_STRING(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value, bool) {
  ShortStr255 path = complete_settings_file_name(file);
  try {
    host_write_setting(path, section, key, value);
  } catch (...) {
    report_failure(call_text("PUT_INI_STRING", path, section, key, value));
  }
}

void PUT_INI_INTEGER(std::string_view file, std::string_view section, std::string_view key,
                     std::int32_t value, bool) {
  ShortStr255 path = complete_settings_file_name(file);
  try {
    host_write_setting_integer(path, section, key, value);
  } catch (...) {
    report_failure(call_text("PUT_INI_INTEGER", path, section, key, std::to_string(value)));
  }
}

void PUT_INI_BOOLEAN(std::string_view file, std::string_view section, std::string_view key, bool value,
                     bool) {
  host_write_setting_boolean(complete_settings_file_name(file), section, key, value);
}

void GET_INI_STRING_REAL(ShortStr255& result, std::string_view file, std::string_view section,
                         std::string_view key, std::string_view default_value, bool) {
  ShortStr255 path = complete_settings_file_name(file);
  result = default_value;
  // An empty section or key ends the call before the file is opened and before the trace line; the
  // default is already in result.
  if (section.empty() || key.empty()) return;
  IniFile ini;
  // Absent and unreadable files both leave the default in place, without the status line the
  // integer reader writes on a failed load.
  if (load_ini(path.str(), ini) == FileRead::ok)
    result = ini.read_string(upper_case(section), upper_case(key), default_value);
  if (debug_log_active())
    debug_log(call_text("GET_INI_STRING_REAL", path, section, key, default_value) + "=" + result.str());
}

std::int32_t GET_INI_INTEGER_REAL(std::string_view file, std::string_view section, std::string_view key,
                                  std::int32_t default_value, bool) {
  ShortStr255 path = complete_settings_file_name(file);
  if (section.empty() || key.empty()) return default_value;
  std::int32_t result = default_value;
  IniFile ini;
  switch (load_ini(path.str(), ini)) {
    case FileRead::ok:
      // read_integer also falls back to the default when the stored text is not a number, and that
      // case writes no status line.
      result = ini.read_integer(upper_case(section), upper_case(key), default_value);
      break;
    case FileRead::absent:
      break;
    case FileRead::failed:
      host_status_writeln(kReadFailure);
      break;
  }
  if (debug_log_active())
    debug_log(call_text("GET_INI_INTEGER_REAL", path, section, key, std::to_string(default_value)) + "=" +
              std::to_string(result));
  return result;
}

bool open_file_dialog(ShortStr255&, std::string_view, std::string_view, std::int32_t, ShortStr255&, bool) {
  return false;
}

bool save_file_dialog(ShortStr255&, std::string_view, std::string_view, std::int32_t, ShortStr255&, bool) {
  return false;
}

std::optional<std::string> support_folder_library(std::string_view file_name) {
  return folder_library(get_support_folder().view(), file_name);
}

std::optional<std::string> folder_library(std::string_view support_folder, std::string_view file_name) {
  // A relative support folder would make the current directory decide what loads.
  const ShortStr255 folder = just_pathname(support_folder);
  if (folder.empty() || folder[0] != kPathDelimiter) return std::nullopt;
  std::string why;
  const std::optional<std::string> resolved = resolve_trusted_folder(folder.str(), why);
  if (!resolved) {
    debug_log("Libraries not loaded from the support folder: " + why);
    return std::nullopt;
  }
  // The check avoids a doubled delimiter when the resolved folder is the root: "/" gains none,
  // "/opt/kv" gains one.
  const std::string path =
      *resolved + (resolved->back() == kPathDelimiter ? "" : "/") + std::string(file_name);
  struct stat info {};
  // lstat looks at the name itself, so a link whose target is gone still counts as present and
  // goes on to trusted_file.
  if (::lstat(path.c_str(), &info) != 0) return path;
  if (!trusted_file(path, why)) {
    debug_log("Library refused: " + why);
    return std::nullopt;
  }
  return path;
}

std::vector<std::string> library_search_order(std::string_view file_name) {
  // A name with a delimiter is the only candidate; neither the support folder nor the system list
  // is consulted.
  if (file_name.find(kPathDelimiter) != std::string_view::npos) return {std::string(file_name)};
  std::vector<std::string> order;
  // The support folder's candidate goes ahead of the system ones. If folder_library refuses it,
  // the list simply holds the system candidates.
  if (std::optional<std::string> candidate = support_folder_library(file_name)) order.push_back(*candidate);
  for (std::string& candidate : system_library_candidates(file_name)) order.push_back(std::move(candidate));
  return order;
}

}  // namespace kv
