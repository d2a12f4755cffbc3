/*
 * Takes a host's command line, splits it into upper-cased words and tries the session's own
 * commands on them. An empty optional from session_command means the line goes on to the debug
 * library, which receives the original text and not the words. Even the session's own commands
 * need the library's execute_command routine to be active, because that is tested first. The test
 * commands wrap their work in Start_Download and End_Download, so they share the session's
 * download state.
 */
#include "session_commands.h"

#include <optional>
#include <string>

#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/probe/object_file_loader.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "session_downloads.h"
#include "session_information.h"
#include "session_menus.h"
#include "session_mode_selection.h"
#include "session_record.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

constexpr std::int32_t kExecuted = 0;
constexpr std::int32_t kExecutedWithError = 1;
constexpr std::int32_t kUnrecognized = -1;
constexpr std::string_view kWordSeparators = " :;=";
constexpr std::string_view kFileNameSeparators = " ;=";

// For the log only. A warning, 2, reads the same as success there, while the caller still gets the
// number.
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

// A missing word reads as empty, so handlers can treat an absent argument as a query or a default
// without checking the count.
std::string word(const std::vector<std::string>& words, std::size_t index) {
  return index < words.size() ? words[index] : std::string();
}

const core_ns::DeviceRecord* selected_device() {
  return core_ns::device_by_number(static_cast<std::int32_t>(core_ns::session_core().Current_device_number));
}

// Without an argument this is a query that prints the current device. With one, the device is
// chosen through its menu handle, and the first matching name wins.
std::int32_t select_device_command(const std::string& argument) {
  if (argument.empty()) {
    if (const core_ns::DeviceRecord* device = selected_device())
      host_status_writeln("Current device is : " + std::string(text_of(device->name)));
    return kExecuted;
  }
  // Device numbers start at 1, so the count itself is a valid number.
  for (std::int32_t i = 1; i <= core_ns::device_count(); ++i) {
    const core_ns::DeviceRecord* device = core_ns::device_by_number(i);
    // The argument arrives in upper case from command_words, so the name has to be raised as well
    // for the two to match.
    if (upper_case(std::string(text_of(device->name))) != argument) continue;
    menu_selected(static_cast<std::uint32_t>(device->menu_handle));
    return kExecuted;
  }
  host_error_writeln("No such device configuration exists.(" + argument + ")");
  return kExecutedWithError;
}

std::int32_t select_mode_command(const std::string& argument) {
  core_ns::SessionCore& core = core_ns::session_core();
  if (argument.empty()) {
    const core_ns::current_debug_mode_type mode = core.current_debug_mode;
    // A mode outside FULLSIM to DUV prints nothing, yet the query still counts as executed.
    if (mode >= core_ns::FULLSIM && mode <= core_ns::DUV)
      host_status_writeln("Current debug mode is " + core_ns::debug_mode_short_name(mode).str() + " (" +
                          core_ns::debug_mode_long_name(mode).str() + ")");
    return kExecuted;
  }
  for (core_ns::current_debug_mode_type mode :
       {core_ns::FULLSIM, core_ns::GENSIM, core_ns::ICS, core_ns::DUV}) {
    // Compared as it stands: the short name has to be in upper case to equal the upper-cased
    // argument.
    if (core_ns::debug_mode_short_name(mode).view() != argument) continue;
    select_debug_mode(mode, 0);
    return kExecuted;
  }
  host_error_writeln("No such debug mode is available.(" + argument + ")");
  return kExecutedWithError;
}

void menu_test(menu_command_type operation, const std::string& name) {
  const std::string sending = "Sending MENUCMD " + name + " to Java Layer...";
  debug_log(sending);
  host_status_writeln(sending);
  Config_Menu_Command(operation, 0, "", 0, nullptr);
  debug_log("Done.");
  host_status_writeln("Done.");
}

// The file name keeps its case and may hold ":".
std::string test_load_file(std::string_view line) {
  const std::string text = trim_string(line);
  const std::size_t command_end = text.find_first_of(kFileNameSeparators);
  if (command_end == std::string::npos) return {};
  const std::size_t start = text.find_first_not_of(kFileNameSeparators, command_end);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find_first_of(kFileNameSeparators, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void test_load_command(std::string_view line) {
  // Opened before the file is read, so that what the load writes is collected in the download
  // image; End_Download follows whether the load worked or not.
  Start_Download();
  const std::string file = test_load_file(line);
  host_status_writeln("Loading TEst File " + file);
  if (probe::load_object_file_to_list(file))
    host_status_writeln("Loaded : " + file);
  else
    host_status_writeln("ERROR while loading " + file);
  End_Download();
}

std::optional<std::uint32_t> range_bound(const std::string& text, std::string_view which) {
  std::int32_t value = 0;
  // The parser yields a signed value and the cast keeps its bits, so a parsed -1 becomes the
  // address 0xFFFFFFFF.
  if (str_to_long(text, value)) return static_cast<std::uint32_t>(value);
  host_status_writeln("Error - " + std::string(which) + " of range is bad.");
  return std::nullopt;
}

// Stops at the end address without wrapping past 0xFFFFFFFF.
void test_range_command(const std::vector<std::string>& words) {
  const std::optional<std::uint32_t> start = range_bound(word(words, 1), "start");
  if (!start) return;
  const std::optional<std::uint32_t> end = range_bound(word(words, 2), "end");
  if (!end) return;
  const core_ns::SessionCore& core = core_ns::session_core();
  // Tested before Start_Download, which would otherwise empty the current image for a command that
  // cannot run.
  if (!core.debug.test_write_bytes.bound()) {
    host_error_writeln("KVTESTRANGE needs test_write_bytes of the debug library.");
    return;
  }
  Start_Download();
  // Both bounds are included: 0x10 to 0x12 makes three calls of one byte, and equal bounds make
  // one. A start above the end writes nothing but still opens and closes a download. A failed
  // address is reported and the loop goes on.
  if (*start <= *end) {
    for (std::uint32_t address = *start;; ++address) {
      std::uint32_t count = 0;
      if (core.debug.test_write_bytes(address, 1, &count) != 0)
        host_status_writeln("Error at address $" + hex_long(address).str());
      if (address == *end) break;
    }
  }
  End_Download();
  host_status_writeln("KVTESTRANGE Done.");
}

// The session's own commands; nothing when the line is the library's.
std::optional<std::int32_t> session_command(const std::vector<std::string>& words, std::string_view line) {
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
    // The arguments come from the split words, so they are in upper case, and those the line lacks
    // are passed as empty strings.
    host_write_setting("", word(words, 1), word(words, 2), word(words, 3));
    return kExecuted;
  } else if (command == "MENUTEST1") {
    menu_test(MenuTest1, "MenuTest1");
    return kExecuted;
  } else if (command == "MENUTEST2") {
    menu_test(MenuTest2, "MenuTest2");
    return kExecuted;
  } else if (command == "KVTESTLOAD") {
    debug_log("Command is KVTESTLOAD Command.");
    test_load_command(line);
    return kExecuted;
  } else if (command == "KVTESTRANGE") {
    debug_log("Command is KVTESTRANGE Command.");
    test_range_command(words);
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
    // Neighbouring separators would give empty words, which are dropped: "KVDEBUGMODE = ics"
    // becomes "KVDEBUGMODE" and "ICS", so the argument stays at index 1.
    if (stop > start) words.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return words;
}

std::int32_t Execute_Command(const char* line) {
  // A null line is handled as an empty one.
  const std::string text = line != nullptr ? line : "";
  debug_log("Execute Command (" + text + ")");
  const core_ns::SessionCore& core = core_ns::session_core();
  if (!core_ns::routine_active(core.debug.execute_command)) {
    // The host is told only when a debug mode is selected; with NONE the refusal appears in the
    // log alone.
    if (core.current_debug_mode != core_ns::NONE) host_status_writeln("Bad Command");
    debug_log("ROUTINE NOT ACTIVE");
    return kUnrecognized;
  }
  const std::vector<std::string> words = command_words(text);
  std::int32_t result = kUnrecognized;
  if (const std::optional<std::int32_t> own = session_command(words, text)) {
    result = *own;
  } else {
    // The library gets the text with its case and separators intact.
    result = core.debug.execute_command(text.c_str());
    const std::string command = word(words, 0);
    // For these two the library's answer is replaced by -1, although both the session and the
    // library have had their turn.
    if (command == "VER" || command == "HELP") result = kUnrecognized;
  }
  debug_log(" Result = " + command_result_text(result));
  return result;
}

std::int32_t Execute_Command_Quiet(const char* line) {
  debug_log("Execute_Command_Quiet");
  // A reference into the session record, so setting it takes effect for the output of everything
  // called below.
  std::uint8_t& mute = session_record().state.suppress_output;
  const std::uint8_t before = mute;
  mute = 1;
  // Restoring in a destructor covers every way out, exceptions included, and happens after
  // Execute_Command has finished. The earlier value is put back and not 0, so a quiet call inside
  // another one leaves the outer one muted.
  struct Restore {
    std::uint8_t& mute;
    std::uint8_t before;
    ~Restore() { mute = before; }
  } restore{mute, before};
  return Execute_Command(line);
}

}  // namespace kv::sessionlib
