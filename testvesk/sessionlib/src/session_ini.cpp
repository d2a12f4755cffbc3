/*
 * Reads and writes single keys of settings files, going to the disk at each call without keeping
 * anything in memory. The public routines reject an empty section or key, turn the file name into
 * a path, use the plain read or write function and log the call when the log is active. Failures
 * are absorbed at the bottom: a read that fails looks like a missing key, and a write that fails
 * changes nothing the caller can see.
 */
#include "session_ini.h"

#include <optional>
#include <string>

#include "kv/host_settings.h"
#include "kv/ini_file.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"

namespace kv::sessionlib {
namespace {

// A name containing a slash is used unchanged. Otherwise the session core's folder is taken, or
// the general support folder if that is empty, and a slash is added when needed: "a.ini" with
// "/opt/kv" gives "/opt/kv/a.ini". If both are empty the bare name remains and is resolved against
// the current directory.
std::string settings_path(std::string_view file) {
  if (file.find('/') != std::string_view::npos) return std::string(file);
  std::string folder = session::session_core().support_folder;
  if (folder.empty()) folder = get_support_folder().str();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + std::string(file);
}

std::string call_text(std::string_view routine, std::string_view file, std::string_view section,
                      std::string_view key, std::string_view value) {
  return std::string(routine) + "(" + std::string(file) + "," + std::string(section) + "," +
         std::string(key) + "," + std::string(value) + ")";
}

ShortStr255 read_string(std::string_view label, std::string_view file, std::string_view section,
                        std::string_view key, std::string_view default_value) {
  // Returns before any file access or logging, so such a call leaves no trace in the log.
  if (section.empty() || key.empty()) return default_value;
  const std::string path = settings_path(file);
  const ShortStr255 answer = read_ini_value(path, section, key).value_or(std::string(default_value));
  // The check avoids building the text for a log that is off. The line shows the full path and the
  // default next to the answer, which tells a maintainer which file was really read.
  if (debug_log_active()) debug_log(call_text(label, path, section, key, default_value) + "=" + answer.str());
  return answer;
}

}  // namespace

std::optional<std::string> read_ini_value(const std::string& path, std::string_view section,
                                          std::string_view key) {
  try {
    const std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) return std::nullopt;
    return ini->value(section, key);
  } catch (...) {
    // An exception gives the same empty result as a file that cannot be loaded, so callers need
    // only one fallback.
    return std::nullopt;
  }
}

void write_ini_value(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view value) {
  try {
    IniLoadError error = IniLoadError::none;
    std::optional<IniFile> ini = IniFile::load(path, &error);
    // A file that is there but holds no settings is not overwritten.
    if (!ini && error != IniLoadError::missing) return;
    if (!ini) ini = IniFile::parse("");
    // The key is changed in the loaded settings and the whole file is then saved, so a change made
    // by another process between load and save would be lost.
    ini->set_value(section, key, value);
    ini->save(path);
  } catch (...) {
  }
}

ShortStr255 GET_INI_STRING_REAL(std::string_view file, std::string_view section, std::string_view key,
                                std::string_view default_value) {
  return read_string("GET_INI_STRING_REAL", file, section, key, default_value);
}

ShortStr255 GET_INI_STRING(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view default_value) {
  return read_string("GET_INI_STRING", file, section, key, default_value);
}

bool GET_INI_BOOLEAN_REAL(std::string_view file, std::string_view section, std::string_view key,
                          bool default_value) {
  if (section.empty() || key.empty()) return default_value;
  const std::string path = settings_path(file);
  const std::string text = read_ini_value(path, section, key).value_or("");
  // Only the first character counts: "1" and "10" are true, while "0" and "TRUE" are false even if
  // the default is true. A missing key was turned into an empty text above, so it takes the
  // default.
  const bool answer = text.empty() ? default_value : text.front() == '1';
  if (debug_log_active())
    debug_log(call_text("GET_INI_BOOLEAN_REAL", path, section, key, default_value ? "TRUE" : "FALSE") + "=" +
              (answer ? "TRUE" : "FALSE"));
  return answer;
}

void PUT_INI_STRING_REAL(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value) {
  if (section.empty() || key.empty()) return;
  const std::string path = settings_path(file);
  // Logged before the attempt, so this line does not prove that the value reached the file.
  if (debug_log_active()) debug_log(call_text("PUT_INI_STRING_REAL", path, section, key, value));
  write_ini_value(path, section, key, value);
}

}  // namespace kv::sessionlib
