#include "session_commands.h"

#include <optional>
#include <string>

#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "session_information.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

constexpr std::int32_t kExecuted = 0;
constexpr std::int32_t kExecutedWithError = 1;
constexpr std::int32_t kUnrecognized = -1;
constexpr std::string_view kWordSeparators = " :;=";

std::string command_result_text(std::int32_t code) {
  switch (code) {
    case 0:
    case 2:
      return "command_executed_no_error";
    case 1:
      return "command_executed_with_error";
    case -1:
      return "command_unrecognized";
    default:
      return "INVALID COMMAND RESULT";
  }
}

std::string word(const std::vector<std::string>& words, std::size_t index) {
  return index < words.size() ? words[index] : std::string();
}

const core_ns::DeviceRecord* selected_device() {
  return core_ns::device_by_number(static_cast<std::int32_t>(core_ns::session_core().Current_device_number));
}

std::int32_t select_device_command(const std::string& argument) {
  core_ns::SessionCore& core = core_ns::session_core();
  if (argument.empty()) {
    if (const core_ns::DeviceRecord* device = selected_device())
      host_status_writeln("Current device is : " + std::string(text_of(device->name)));
    return kExecuted;
  }
  for (std::int32_t i = 1; i <= core_ns::device_count(); ++i) {
    const std::string name(text_of(core_ns::device_by_number(i)->name));
    if (upper_case(name) != argument) continue;
    core_ns::Do_Load_Library(name, core.current_debug_mode);
    return kExecuted;
  }
  host_error_writeln("No such device configuration exists.(" + argument + ")");
  return kExecutedWithError;
}

std::int32_t select_mode_command(const std::string& argument) {
  core_ns::SessionCore& core = core_ns::session_core();
  if (argument.empty()) {
    const core_ns::current_debug_mode_type mode = core.current_debug_mode;
    if (mode >= core_ns::FULLSIM && mode <= core_ns::DUV)
      host_status_writeln("Current debug mode is " + core_ns::debug_mode_short_name(mode).str() + " (" +
                          core_ns::debug_mode_long_name(mode).str() + ")");
    return kExecuted;
  }
  for (core_ns::current_debug_mode_type mode :
       {core_ns::FULLSIM, core_ns::GENSIM, core_ns::ICS, core_ns::DUV}) {
    if (core_ns::debug_mode_short_name(mode).view() != argument) continue;
    const core_ns::DeviceRecord* device = selected_device();
    core_ns::Do_Load_Library(device != nullptr ? std::string(text_of(device->name)) : std::string(), mode);
    return kExecuted;
  }
  host_error_writeln("No such debug mode is available.(" + argument + ")");
  return kExecutedWithError;
}

// The session's own commands; nothing when the line is the library's.
std::optional<std::int32_t> session_command(const std::vector<std::string>& words) {
  const std::string command = word(words, 0);
  if (command == "VER") {
    debug_log("Command is VER Command.");
    host_status_writeln("Kelvane UNIT_VESK     " + version_text(kSessionCoreVersion));
    host_status_writeln("Kelvane API          " + version_text(kApiVersion));
  } else if (command == "HELP") {
    debug_log("Command is HELP Command.");
  } else if (command == "KVDEBUGDEVICE") {
    debug_log("Command is KVDEBUGDEVICE Command.");
    return select_device_command(word(words, 1));
  } else if (command == "KVDEBUGMODE") {
    debug_log("Command is KVDEBUGMODE Command.");
    return select_mode_command(word(words, 1));
  } else if (command == "KVWRITEPROJECTINI") {
    debug_log("Command is KVWRITEPROJECTINI Command.");
    host_write_setting("", word(words, 1), word(words, 2), word(words, 3));
    return kExecuted;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> command_words(std::string_view line) {
  const std::string text = upper_case(trim_string(line));
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of(kWordSeparators, start);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    if (stop > start) words.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return words;
}

std::int32_t Execute_Command(const char* line) {
  const std::string text = line != nullptr ? line : "";
  debug_log("Execute Command (" + text + ")");
  const core_ns::SessionCore& core = core_ns::session_core();
  if (!core_ns::routine_active(core.debug.execute_command)) {
    if (core.current_debug_mode != core_ns::NONE) host_status_writeln("Bad Command");
    debug_log("ROUTINE NOT ACTIVE");
    return kUnrecognized;
  }
  const std::vector<std::string> words = command_words(text);
  std::int32_t result = kUnrecognized;
  if (const std::optional<std::int32_t> own = session_command(words)) {
    result = *own;
  } else {
    result = core.debug.execute_command(text.c_str());
    const std::string command = word(words, 0);
    if (command == "VER" || command == "HELP") result = kUnrecognized;
  }
  debug_log(" Result = " + command_result_text(result));
  return result;
}

std::int32_t Execute_Command_Quiet(const char* line) {
  debug_log("Execute_Command_Quiet");
  std::uint8_t& mute = session_record().state.suppress_output;
  const std::uint8_t before = mute;
  mute = 1;
  struct Restore {
    std::uint8_t& mute;
    std::uint8_t before;
    ~Restore() { mute = before; }
  } restore{mute, before};
  return Execute_Command(line);
}

}  // namespace kv::sessionlib
