// Target power through the probe, with the settle delays of the settings.
#include <string>

#include "command_state.h"
#include "kv/host_services.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"

using kv::transport::connection_settings;
using kv::transport::TransportKind;

namespace kv::probe {
namespace {

using probe_detail::command_state;

// Switches target power with escape commands and then waits the settle time from the connection
// settings. Commands are repeated until acknowledged, up to a fixed number of attempts. The last
// requested state and code are kept in the shared command state, which is what a programmer's
// power query is answered from, while an FX kit probe is asked directly.
constexpr std::uint32_t kPowerDownExtraMs = 250;
constexpr std::uint32_t kFramedPowerUpDelayMs = 1000;

bool switches_power() { return probe_transport_kind() == TransportKind::programmer || fx_kit_probe(); }

// Bounded for the same reason as READ_CABLE_WORD: a probe that is gone while
// an update runs must not keep the loop alive.
template <typename Send>
void send_until_acknowledged(Send send) {
  // Running out of attempts is not reported; callers carry on as after a success.
  for (std::uint32_t attempt = 0; attempt < kMaxCommandAttempts; ++attempt) {
    send();
    if (HS_GOOD()) return;
  }
}

}  // namespace

void power_up_target_command(std::uint8_t code) {
  send_until_acknowledged([code] {
    send_probe_byte(kProbeEscapeControl);
    send_probe_byte(35);
    send_last_probe_byte(code);
  });
}

bool is_target_power_on(std::uint8_t code) {
  const auto& s = command_state();
  // No traffic here: power that is on with a different code counts as off, so poweruptarget sends
  // the new code.
  if (probe_transport_kind() == TransportKind::programmer)
    return s.target_power_on && s.target_power_code == code;
  if (!switches_power()) return false;
  send_probe_byte(kProbeEscapeControl);
  send_last_probe_byte(47);
  // Bit 15 is the top bit of the first reply byte, so 0x80 0x01 reads as on. A failed receive
  // gives 0 and reads as off. The code plays no part on this path.
  return (RECV16() & 0x8000) != 0;
}

void poweruptarget(std::uint8_t code) {
  if (!switches_power()) {
    debug_log("Error 15002: poweruptarget not implemented");
    return;
  }
  debug_log("poweruptarget(" + std::to_string(code) + ")");
  // A target already on is neither switched again nor waited for.
  if (!is_target_power_on(code)) {
    power_up_target_command(code);
    const auto& settings = connection_settings();
    const std::uint32_t delay = probe_transport_kind() == TransportKind::usb_probe
                                    ? settings.tethra_powerupdelay
                                    : settings.halberdpro_powerupdelay;
    // Only waits above one second are announced: 1000 stays silent, 1001 does not.
    if (delay > kFramedPowerUpDelayMs) write_status_text("Powering up the target ... ");
    delay_ms(delay);
    if (delay > kFramedPowerUpDelayMs) write_status_line("Done.");
  }
  command_state().target_power_on = true;
  command_state().target_power_code = code;
}

void power_down_target() {
  // Cleared before the probe check, so the remembered state is off even where power cannot be
  // switched.
  command_state().target_power_on = false;
  if (!switches_power()) {
    debug_log("Error 15002: poweruptarget not implemented");
    return;
  }
  send_until_acknowledged([] {
    send_probe_byte(kProbeEscapeControl);
    send_last_probe_byte(34);
  });
  const auto& settings = connection_settings();
  const std::uint32_t delay = probe_transport_kind() == TransportKind::usb_probe
                                  ? settings.tethra_powerdowndelay
                                  : settings.halberdpro_powerdowndelay;
  // The extra time comes on top of the setting: 100 ms configured waits 350 ms.
  delay_ms(delay + kPowerDownExtraMs);
}

}  // namespace kv::probe
