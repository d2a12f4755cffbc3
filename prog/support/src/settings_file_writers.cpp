// The direct writers and the boolean reader of the settings file.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/ini_file.h"
#include "kv/kstring.h"
#include "kv/prog/support/settings_file.h"
#include "kv/short_str.h"
#include "kv/trace_log.h"

namespace kv::prog {
namespace {

constexpr const char* kReadFailure = "Error reading from INI File";
constexpr const char* kWriteFailure = "Error writing to INI File";

// One call's target after trimming. The writers and the reader all get it from request_of, so they
// address the same file, section and key for the same arguments.
struct Request {
  ShortStr255 path;
  ShortStr255 section;
  ShortStr255 key;
};

// The arguments as the routines keep them: cut at 255 characters, a bare
// name in the support folder. nullopt for an empty section or key.
std::optional<Request> request_of(std::string_view file, std::string_view section, std::string_view key) {
  Request r{complete_settings_file_name(ShortStr255(file).view()), ShortStr255(section), ShortStr255(key)};
  if (r.section.empty() || r.key.empty()) return std::nullopt;
  return r;
}

// Exceptions from the host's output stop here, so a failed message cannot break the promise that
// the settings routines do not raise.
void tell_host(const char* text) {
  try {
    host_status_writeln(text);
  } catch (...) {
  }
}

// A missing file reads as empty; one that is there but no INI text is not
// taken (and so never overwritten).
std::optional<IniFile> read_settings(const ShortStr255& path) {
  struct stat info {};
  if (::lstat(path.str().c_str(), &info) != 0) return IniFile{};
  std::optional<IniFile> ini = IniFile::load(path.str());
  if (!ini) tell_host(kReadFailure);
  return ini;
}

// Loads the file, changes one key and saves it again. A failed load returns before the save, which
// is what keeps an unreadable file from being overwritten.
void write_value(const Request& r, std::string_view value) {
  std::optional<IniFile> ini = read_settings(r.path);
  if (!ini) return;
  // Both names go to upper case here and in the boolean reader; changing only one side would make
  // stored values unfindable.
  ini->set_value(upper_case(r.section.view()), upper_case(r.key.view()), value);
  if (!ini->save(r.path.str())) tell_host(kWriteFailure);
}

std::string call_text(std::string_view routine, const Request& r, std::string_view value) {
  return std::string(routine) + "(" + r.path.str() + "," + r.section.str() + "," + r.key.str() + "," +
         std::string(value) + ")";
}

// The text is built only while the log is active. The writers call this after write_value, whether
// or not the save succeeded.
void log_call(std::string_view routine, const Request& r, std::string_view value) {
  if (debug_log_active()) debug_log(call_text(routine, r, value));
}

}  // namespace

void PUT_INI_STRING_REAL(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view value, std::int32_t) {
  const std::optional<Request> r = request_of(file, section, key);
  if (!r) return;
  // The value is cut at 255 characters as well, and the log shows the cut text.
  const ShortStr255 text(value);
  write_value(*r, text.view());
  log_call("PUT_INI_STRING_REAL", *r, text.view());
}

void PUT_INI_INTEGER_REAL(std::string_view file, std::string_view section, std::string_view key,
                          std::int32_t value, std::int32_t) {
  const std::optional<Request> r = request_of(file, section, key);
  if (!r) return;
  write_value(*r, std::to_string(value));
  // The file gets decimal text but the log gets hex: -1 is stored as "-1" and logged as its
  // unsigned 32-bit pattern.
  log_call("PUT_INI_INTEGER_REAL", *r, hex_long(static_cast<std::uint32_t>(value)).view());
}

void PUT_INI_BOOLEAN_REAL(std::string_view file, std::string_view section, std::string_view key, bool value,
                          std::int32_t) {
  const std::optional<Request> r = request_of(file, section, key);
  if (!r) return;
  write_value(*r, value ? "1" : "0");
  log_call("PUT_INI_BOOLEAN_REAL", *r, bool_to_str(value).view());
}

bool GET_INI_BOOLEAN_REAL(std::string_view file, std::string_view section, std::string_view key,
                          bool default_value, std::int32_t) {
  const std::optional<Request> r = request_of(file, section, key);
  // An empty section or key returns before the log line, so such a call leaves no trace.
  if (!r) return default_value;
  bool result = default_value;
  if (const std::optional<IniFile> ini = read_settings(r->path)) {
    const std::string text = ini->read_string(upper_case(r->section.view()), upper_case(r->key.view()), "");
    // Only the first character counts: "1" and "10" give true, while "0" and "true" give false.
    // Empty text leaves the default, as does a file that could not be read.
    if (!text.empty()) result = text.front() == '1';
  }
  if (debug_log_active())
    debug_log(call_text("GET_INI_BOOLEAN_REAL", *r, bool_to_str(default_value).view()) + "=" +
              bool_to_str(result).str());
  return result;
}

}  // namespace kv::prog
