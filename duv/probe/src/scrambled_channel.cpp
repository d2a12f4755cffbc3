// The parameter buffer and the scrambled command channel.
#include <random>

#include "kv/probe/boot_regions.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/probe/scrambled_channel_format.h"
#include "kv/unit_state.h"

namespace kv::probe {
namespace {

constexpr std::uint8_t kTypedPacket = 26;

struct ChannelState {
  ProbeParameterBuffer parameters{};
  std::uint8_t key = 0;
};

ChannelState& channel_state() {
  static UnitState<ChannelState> s;
  return *s;
}

std::uint32_t fresh_word() {
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<std::uint32_t>(generator());
}

// Works in place and by position, so afterwards the buffer no longer holds the plain parameters.
// Refill it before the next send, or they are scrambled twice.
void scramble_parameters(std::size_t n) {
  auto& s = channel_state();
  for (std::size_t i = 0; i < n; ++i)
    s.parameters[i] = scrambled_channel::scramble(s.key, i, s.parameters[i]);
}

}  // namespace

ProbeParameterBuffer& probe_parameter_buffer() { return channel_state().parameters; }

// Has to come before the scrambled parameters, since it sets the key they use. Only the word goes
// out, high byte first, and the key is derived from it. No last-byte call is made here: the
// parameter send that follows ends the command.
void start_scrambled_command(std::uint8_t sub_command) {
  const std::uint32_t word = fresh_word();
  channel_state().key = scrambled_channel::key_of(word);
  send_probe_byte(kProbeEscapeControl);
  send_probe_byte(sub_command);
  for (int shift = 24; shift >= 0; shift -= 8) send_probe_byte(static_cast<std::uint8_t>(word >> shift));
}

bool send_shift_program(std::size_t n, bool scrambled) {
  // A zero n would make p[n - 1] index far outside the buffer.
  if (n == 0 || n > kProbeParameterBufferSize) return false;
  if (scrambled) scramble_parameters(n);
  const auto& p = channel_state().parameters;
  for (std::size_t i = 0; i + 1 < n; ++i) send_probe_byte(p[i]);
  send_last_probe_byte(p[n - 1]);
  return hs_error_good();
}

// A bad n sends nothing and is not reported, and neither is a link error, so callers have to look
// at the error state themselves.
void send_scrambled_parameters(std::size_t n) {
  if (n == 0 || n > kProbeParameterBufferSize) return;
  scramble_parameters(n);
  const auto& p = channel_state().parameters;
  for (std::size_t i = 0; i + 1 < n; ++i) send_probe_byte(p[i]);
  send_last_probe_byte_short_typed(p[n - 1], kTypedPacket, 0);
}

// Uses the key of the latest start_scrambled_command, so a reply must be unscrambled before
// another command is started.
std::uint8_t unscramble_probe_byte(std::uint8_t b, std::size_t position) {
  return scrambled_channel::unscramble(channel_state().key, position, b);
}

}  // namespace kv::probe
