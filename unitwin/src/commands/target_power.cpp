// Power on (7, 35, code) and off (7, 34), each followed by the hardware's
// settling delay.
#include "kv/unitwin/target_power.h"

#include <optional>

#include "command_support.h"
#include "kv/host_services.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"

using kv::transport::usb_probe_is_mini;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;

namespace kv::unitwin {

using namespace command_detail;

namespace {

constexpr std::uint8_t kPowerOn = 35;
constexpr std::uint8_t kPowerOff = 34;
constexpr std::uint32_t kExtraPowerDownMs = 250;
constexpr std::uint32_t kAnnouncedDelayMs = 1000;

// Holds the code of the last power-up sent. It is empty before the first one and after a
// power-down.
struct PowerState {
  std::optional<std::uint8_t> voltage_on;
};

PowerState& state() {
  static UnitState<PowerState> s;
  return *s;
}

bool on_universal_fx_probe() {
  return on_usb_driver_kit() && usb_probe_subtype() == usbtethra_subtype_type::subtype_universal_fx;
}

// Lets the programmer and the universal FX probe through; on any other link it logs the text and
// the caller returns without sending.
bool refused(const char* text) {
  if (on_programmer() || on_universal_fx_probe()) return false;
  log_line(text);
  return true;
}

// Sends three bytes with a code and two without. The branches are needed because the final byte,
// whichever it is, must go through send_last_probe_byte.
void send_power_command(std::uint8_t sub_code, std::optional<std::uint8_t> code) {
  until_hs_good([sub_code, code] {
    send_probe_byte(7);
    if (code) {
      send_probe_byte(sub_code);
      send_last_probe_byte(*code);
    } else {
      send_last_probe_byte(sub_code);
    }
  });
}

}  // namespace

void poweruptarget(std::uint8_t voltage_code) {
  log_command("POWERUPTARGET($" + hex(voltage_code, 2) + ")");
  if (refused("Error 15002: poweruptarget not implemented")) return;
  // Repeating the same code sends nothing and skips the delay. A different code is sent directly,
  // with no power-down in between.
  if (state().voltage_on == voltage_code) return;
  send_power_command(kPowerOn, voltage_code);
  const PowerOptions& options = power_options();
  const std::uint32_t delay =
      on_programmer() ? options.halberdpro_power_up_delay : options.tethra_power_up_delay;
  // Only delays above 1000 ms are announced; exactly 1000 ms passes silently.
  const bool announced = delay > kAnnouncedDelayMs;
  if (announced) log_line("Powering up the target ... ");
  delay_ms(delay);
  if (announced) log_line("Done.");
  // Recorded after the settling delay, so a stored code means that the wait is over.
  state().voltage_on = voltage_code;
}

void power_down_target() {
  log_command("POWER_DOWN_TARGET");
  if (refused("Error 15002: poweruptarget not implemented")) return;
  // Forgotten before the command goes out, so the next poweruptarget sends its command even if the
  // code is the same as before.
  state().voltage_on.reset();
  send_power_command(kPowerOff, std::nullopt);
  const PowerOptions& options = power_options();
  const std::uint32_t delay =
      on_programmer() ? options.halberdpro_power_down_delay : options.tethra_power_down_delay;
  // A configured delay of 0 means no wait at all. Any other value gets 250 ms on top, so 100
  // becomes 350 ms.
  if (delay != 0) delay_ms(delay + kExtraPowerDownMs);
}

bool hardware_switches_target_power() {
  return on_programmer() || (on_usb_driver_kit() && (usb_probe_is_mini() || on_universal_fx_probe()));
}

}  // namespace kv::unitwin
