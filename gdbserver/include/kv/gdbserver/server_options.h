// What the command line decides for the server itself (the target's part
// goes to the target settings): ports, address, hardware choice, the
// programming run at start and the debug-log switches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::gdbserver {

struct ProgrammingAtStart {
  std::string object_file;
  bool requested = false;
  bool quit_after = false;
  bool run_after = false;
  std::uint8_t type = 0;  // 0..3
};

enum class DebugLogRequest { none, fixed_name, timed_name };

struct ServerOptions {
  bool start_server = false;
  bool server_port_given = false;
  bool use_external_address = false;
  std::uint16_t server_port = 7224;
  bool server_address_given = false;
  std::string server_address = "127.0.0.1";
  bool gdbmi_enabled = false;
  std::uint16_t gdbmi_port = 9224;
  std::string interface_text;      // upper case
  std::string port_text = "USB1";  // upper case
  bool single_session = false;
  ProgrammingAtStart programming;
  DebugLogRequest debug_log = DebugLogRequest::none;
};

ServerOptions& server_options();

// The program's arguments without the program name, as the command line
// gave them; the settings requests look keys up in them.
void set_program_arguments(std::vector<std::string> arguments);
const std::vector<std::string>& program_arguments();

}  // namespace kv::gdbserver
