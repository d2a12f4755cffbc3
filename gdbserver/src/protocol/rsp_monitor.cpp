/*
 * Runs a monitor command that arrives as hex digits and returns a line of text, again as hex. The
 * decoded command goes to the session library first, and only when that reports it as unknown is
 * the server's own command table tried. The outcome always becomes a readable line, so a failure
 * shows in the text and not as an error code.
 */
#include "kv/gdbserver/rsp_monitor.h"

#include <cstdint>
#include <optional>

#include "kv/gdbserver/core_debug_info.h"
#include "kv/gdbserver/library_wait.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"

namespace kv::gdbserver {
namespace {

constexpr std::size_t kPrefixLength = 6;  // "qRcmd,"
constexpr std::int32_t kCommandFailed = 1;
constexpr std::int32_t kCommandExecuted = 0;
constexpr std::int32_t kCommandExecutedRefresh = 2;
constexpr std::int32_t kCommandUnknown = -1;

// Two digits a character; a last single digit is a character of its own.
std::optional<std::string> decode_command(std::string_view hex) {
  // "7265736574" decodes to "reset", and "726" to 'r' followed by the character 6. Empty input
  // gives an empty command, not a failure.
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const std::string_view digits = hex.substr(i, 2);
    const std::optional<std::uint64_t> value = parse_hex_number(digits);
    // The second test refuses a pair whose last character is no hex digit, whatever
    // parse_hex_number makes of it.
    if (!value || hex_digit_value(digits.back()) < 0) return std::nullopt;
    text += static_cast<char>(*value);
  }
  return text;
}

// A run command ended by the client's interrupt leaves the core halted: the
// check after the batch reports it as an interrupted run.
std::int32_t run_library_command(const std::string& command) {
  std::int32_t result = kCommandUnknown;
  if (run_waiting_library_call([&] { result = session_api().execute_command(command.c_str()); })) {
    CoreDebugInfo& record = current_core_debug_info();
    record.running = true;
    record.interrupted = true;
  }
  return result;
}

std::string answer_line(const std::string& command) {
  const std::int32_t result = run_library_command(command);
  switch (result) {
    case kCommandFailed:
      return "Error Executing Command: " + command;
    case kCommandExecuted:
    case kCommandExecutedRefresh:
      return "Command Executed successfully: " + command;
    case kCommandUnknown:
      if (run_server_monitor_command(command)) return "Command Executed successfully: " + command;
      return "Unrecognized Command: " + command;
    default:
      // A result code outside the four known ones leaves the line empty, so the client receives
      // just the line end.
      return "";
  }
}

}  // namespace

// The first entry whose name starts the command decides alone: if its handler returns false, no
// later entry is tried. The handler receives everything after the name, including the separator.
bool run_server_monitor_command(std::string_view command) {
  for (const ServerMonitorCommand& entry : server_monitor_commands())
    if (command.starts_with(entry.name)) return entry.run(command.substr(entry.name.size()));
  return false;
}

std::string execute_monitor_command(std::string_view payload) {
  // The min keeps substr from throwing on a payload shorter than the prefix.
  const std::optional<std::string> command =
      decode_command(payload.substr(std::min(payload.size(), kPrefixLength)));
  std::string line = "Unrecognized Command String.";
  if (command) {
    write_message(MessageLevel::command, *command);
    line = answer_line(*command);
  }
  return upper_hex_of_bytes(line + "\r\n");
}

}  // namespace kv::gdbserver
