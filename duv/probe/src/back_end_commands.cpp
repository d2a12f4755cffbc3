#include "kv/probe/back_end_commands.h"

#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"

namespace kv::probe {

std::vector<std::uint8_t> probe_command(ProbeCommand command, std::initializer_list<std::uint8_t> arguments) {
  std::vector<std::uint8_t> bytes{kProbeEscapeControl, static_cast<std::uint8_t>(command)};
  bytes.insert(bytes.end(), arguments);
  return bytes;
}

void send_probe_close_command() {
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_short(static_cast<std::uint8_t>(ProbeCommand::close));
}

}  // namespace kv::probe
