#include "kv/probe/back_end_commands.h"

#include <algorithm>

#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"

namespace kv::probe {

std::vector<std::uint8_t> probe_command(ProbeCommand command, std::initializer_list<std::uint8_t> arguments) {
  // Sized once: growing from the two-byte head makes GCC 12 warn about a copy it never does.
  std::vector<std::uint8_t> bytes(2 + arguments.size());
  bytes[0] = kProbeEscapeControl;
  bytes[1] = static_cast<std::uint8_t>(command);
  std::copy(arguments.begin(), arguments.end(), bytes.begin() + 2);
  return bytes;
}

std::array<std::uint8_t, 2> probe_command_prefix(ProbeCommand command) {
  return {kProbeEscapeControl, static_cast<std::uint8_t>(command)};
}

void send_probe_close_command() {
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte_short(static_cast<std::uint8_t>(ProbeCommand::close));
}

}  // namespace kv::probe
