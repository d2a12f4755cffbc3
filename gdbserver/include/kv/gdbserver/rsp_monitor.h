// "qRcmd,": a monitor command, hex-encoded, run by the session library or,
// when it does not know the command, by the server's own monitor commands.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kv::gdbserver {

// The reply data: the hex of the answer line and CR LF.
std::string execute_monitor_command(std::string_view payload);

struct ServerMonitorCommand {
  std::string_view name;               // the keyword that begins the command, case-sensitive
  bool (*run)(std::string_view rest);  // the text after the keyword
};

// The server's own monitor commands, tried in order: the first keyword that
// begins the command takes it ("preservepartition" before "preserve").
std::span<const ServerMonitorCommand> server_monitor_commands();
// True when one of them took `command`.
bool run_server_monitor_command(std::string_view command);

}  // namespace kv::gdbserver
