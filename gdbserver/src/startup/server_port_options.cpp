// The options that decide where the server listens and which probe it uses.
#include "kv/gdbserver/command_line.h"
#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/server_options.h"
#include "kv/kstring.h"
#include "option_values.h"

namespace kv::gdbserver {
namespace {

constexpr std::size_t kServerPortKeyLength = 12;  // "-serverport="
constexpr std::size_t kServerIpKeyLength = 10;    // "-serverip="
constexpr std::size_t kInterfaceKeyLength = 11;   // "-interface="
constexpr std::size_t kPortKeyLength = 6;         // "-port="
constexpr std::size_t kGdbMiPortKeyLength = 11;   // "-gdbmiport="

}  // namespace

OptionOutcome request_server_start(const std::string&) {
  server_options().start_server = true;
  return std::nullopt;
}

OptionOutcome set_server_port(const std::string& argument) {
  ServerOptions& options = server_options();
  options.server_port_given = true;
  const std::string value = value_after(argument, kServerPortKeyLength);
  std::uint16_t port = 0;
  if (!str_to_word(value, port)) {
    write_message(MessageLevel::error, "Illegal Port Number (" + value + "). Halting.");
    return 99;
  }
  options.server_port = port;
  return std::nullopt;
}

OptionOutcome use_external_address(const std::string&) {
  server_options().use_external_address = true;
  return std::nullopt;
}

OptionOutcome set_server_address(const std::string& argument) {
  ServerOptions& options = server_options();
  options.server_address_given = true;
  options.server_address = value_after(argument, kServerIpKeyLength);
  return std::nullopt;
}

OptionOutcome set_interface(const std::string& argument) {
  server_options().interface_text = upper_case(value_after(argument, kInterfaceKeyLength));
  return std::nullopt;
}

OptionOutcome set_port(const std::string& argument) {
  server_options().port_text = upper_case(value_after(argument, kPortKeyLength));
  return std::nullopt;
}

// The option was never implemented; say so rather than let a user who relies
// on it find the target reset.
OptionOutcome warn_attach_only(const std::string&) {
  write_message(MessageLevel::error, "-attachonly has no effect: the device may be reset on connection.");
  return std::nullopt;
}

OptionOutcome request_single_session(const std::string&) {
  server_options().single_session = true;
  return std::nullopt;
}

// A port outside 1..65535 would be cut to 16 bits and listen elsewhere.
OptionOutcome set_gdbmi_port(const std::string& argument) {
  const std::optional<std::int32_t> port = integer_value(value_after(argument, kGdbMiPortKeyLength));
  if (!port || *port < 1 || *port > 65535) {
    write_message(MessageLevel::error, "ERROR Setting GDBMI Port");
    return std::nullopt;
  }
  ServerOptions& options = server_options();
  options.gdbmi_port = static_cast<std::uint16_t>(*port);
  options.gdbmi_enabled = true;
  return std::nullopt;
}

}  // namespace kv::gdbserver
