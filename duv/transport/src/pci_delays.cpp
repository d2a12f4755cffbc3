// The shift-speed delay codes and the rule that picks the one sent to the
// open probe.
#include "kv/transport/pci_delays.h"

#include <algorithm>

#include "kv/transport/paradrv.h"
#include "kv/transport/transport_hooks.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"

namespace kv::transport {
namespace {

// Three separate sets: current is the one last put in force, settings is what restore_pci_delays
// goes back to, and saved is held for callers through its accessor.
struct DelaysState {
  pci_delay_structure current = kDefaultSettingsPciDelays;
  pci_delay_structure settings = kDefaultSettingsPciDelays;
  pci_delay_structure saved = kDefaultSavedPciDelays;
};

DelaysState& state() {
  static UnitState<DelaysState> s;
  return *s;
}

// 0 above the threshold, else trunc(numerator / f - 1) capped.
std::int32_t delay_code(double numerator, double f, std::uint32_t threshold, std::uint32_t khz,
                        std::int32_t cap) {
  // For NORMAL the threshold is 990 and the numerator 1000: 100 kHz gives 1000 / 100 - 1 = 9, 10
  // kHz gives 99 and is capped at 31, and 1000 kHz is above the threshold and gives 0.
  if (khz > threshold) return 0;
  return std::min(cap, static_cast<std::int32_t>(numerator / f - 1.0));
}

// Without an installed hook nothing is sent. Only the low 16 bits of the code travel.
void send_code(std::int32_t code) {
  const auto& send = probe_protocol_hooks().send_shift_speed;
  if (send) send(static_cast<std::uint16_t>(static_cast<std::uint32_t>(code) & 0xFFFFu));
}

}  // namespace

pci_delay_structure calc_pci_delays(std::uint32_t khz) {
  // A speed of 0 is treated as 1 kHz, which keeps the divisions below defined.
  const std::uint32_t k = std::max<std::uint32_t>(khz, 1);
  const double f = k;
  pci_delay_structure d;
  d.NORMAL = delay_code(1000.0, f, 990, k, 31);
  d.FX = delay_code(25000.0, f, 24500, k, 31);
  // At 1000 kHz this is (50 - 5) * 0.5 = 22.5, cut to 22; at 1 kHz the result is capped at 4095.
  // The limit of 9900 stops short of 10000, beyond which the formula turns negative.
  d.HALBERD =
      k > 9900 ? 0 : std::min<std::int32_t>(4095, static_cast<std::int32_t>((50000.0 / f - 5.0) * 0.5));
  d.QUIVER = d.HALBERD;
  d.LUMET = d.HALBERD;
  return d;
}

// Takes the smaller code field by field, so the result can mix both sets; a smaller code means a
// faster shift speed. The values are positional and must follow the field order of
// pci_delay_structure.
pci_delay_structure min_pci_delays(const pci_delay_structure& a, const pci_delay_structure& b) {
  return {std::min(a.FX, b.FX),           std::min(a.NORMAL, b.NORMAL), std::min(a.KESSUM, b.KESSUM),
          std::min(a.HALBERD, b.HALBERD), std::min(a.QUIVER, b.QUIVER), std::min(a.SKERRIT, b.SKERRIT),
          std::min(a.LUMET, b.LUMET)};
}

// Stores the set even with no port open, then sends the open probe the one code that fits its
// kind. A cable connection gets none, and neither does a PIRREL probe.
void set_pci_delays(const pci_delay_structure& delays) {
  state().current = delays;
  if (!port_is_open()) return;
  const OpenPortState& port = open_port_state();
  if (port.probe_transport_kind == TransportKind::usb_probe) {
    if (usb_probe_driver() == usbtethra_type_type::Usbtethra_PIRREL) return;
    send_code(usb_probe_subtype() == usbtethra_subtype_type::subtype_universal_fx ? delays.FX
                                                                                  : delays.NORMAL);
  } else if (port.probe_transport_kind == TransportKind::programmer) {
    switch (port.programmer_subtype) {
      case halberdtorvex_subtype_type::subtype_halberd_standard:
        send_code(delays.HALBERD);
        break;
      case halberdtorvex_subtype_type::subtype_quiver:
        send_code(delays.QUIVER);
        break;
      // Every programmer subtype other than the two above gets the LUMET code.
      default:
        send_code(delays.LUMET);
        break;
    }
  }
}

pci_delay_structure get_pci_delays() { return state().current; }
pci_delay_structure& settings_pci_delays() { return state().settings; }
pci_delay_structure& saved_pci_delays() { return state().saved; }
// Changes the stored set only; restore_pci_delays also sends the matching code to an open probe.
void make_settings_pci_delays_current() { state().current = state().settings; }
void restore_pci_delays() { set_pci_delays(state().settings); }

}  // namespace kv::transport
