/*
 * Turns the hex text of a monitor command packet into a command line, runs it, and returns one
 * answer line as hex. The session library gets the command first, and the server's own command
 * list is tried when the library reports it as unknown. The command is logged before it runs, and
 * text that does not decode gets a fixed answer without reaching either of them.
 */
#include "kv/gdbserver/rsp_monitor.h"

#include <cstdint>
#include <optional>

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/session_library.h"
#include "kv/kstring.h"

namespace kv::gdbserver {
namespace {

constexpr std::size_t kPrefixLength = 6;  // "qRcmd,"
constexpr std::int32_t kCommandFailed = 1;
constexpr std::int32_t kCommandExecuted = 0;
constexpr std::int32_t kCommandExecutedRefresh = 2;
constexpr std::int32_t kCommandUnknown = -1;

// Two digits a character; a last single digit is a character of its own.
std::optional<std::string> decode_command(std::string_view hex) {
  std::string text;
  // "6869" gives 0x68 and 0x69, so "hi"; "686" gives 0x68 and then 0x06 from the lone digit.
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const std::string_view digits = hex.substr(i, 2);
    const std::optional<std::uint64_t> value = parse_hex_number(digits);
    // One bad pair rejects the whole text, so no half-decoded command is ever run.
    if (!value || hex_digit_value(digits.back()) < 0) return std::nullopt;
    text += static_cast<char>(*value);
  }
  return text;
}

std::string answer_line(const std::string& command) {
  const std::int32_t result = session_api().execute_command(command.c_str());
  switch (result) {
    case kCommandFailed:
      return "Error Executing Command: " + command;
    case kCommandExecuted:
    case kCommandExecutedRefresh:
      return "Command Executed successfully: " + command;
    case kCommandUnknown:
      if (run_server_monitor_command(command)) return "Command Executed successfully: " + command;
      return "Unrecognized Command: " + command;
    // For a result outside the known codes the client gets only the line end.
    default:
      return "";
  }
}

std::string_view first_word(std::string_view command) {
  const std::size_t start = command.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  command.remove_prefix(start);
  return command.substr(0, command.find(' '));
}

}  // namespace

std::span<const ServerMonitorCommand> server_monitor_commands() { return {}; }

bool run_server_monitor_command(std::string_view command) {
  const std::string word = upper_case(first_word(command));
  // Both sides are upper-cased, so case does not matter; the entry receives the whole command,
  // arguments included.
  for (const ServerMonitorCommand& entry : server_monitor_commands())
    if (upper_case(entry.name) == word) return entry.run(command);
  return false;
}

std::string execute_monitor_command(std::string_view payload) {
  // The min keeps substr from throwing when the payload is shorter than the prefix.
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
