// The debug library's probe contact and cable reset: the probe is named in a
// status line and checked for newer firmware at its first contact, and the
// reset switches the target's power on when the settings ask for it.
#include <string>

#include "contact_steps.h"
#include "kv/host_services.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"

using kv::ethernet::TDeviceInfo;
using kv::sap::get_device_info;
using kv::transport::connection_settings;
using kv::transport::get_pci_delays;
using kv::transport::halberdtorvex_subtype_type;
using kv::transport::open_port_state;
using kv::transport::set_pci_delays;
using kv::transport::TransportKind;

namespace kv::probe {

using contact_detail::begin_contact;
using contact_detail::contact_programmer;
using contact_detail::contact_state;
using contact_detail::contact_usb_probe;
using contact_detail::kContactFailedText;
using contact_detail::select_debug_mode;
using contact_detail::two_digits;

namespace {

// Makes contact with the probe, tells the user what was found and prepares the link for debugging.
// RESET_CABLE makes the contact first, and a good handshake is needed before it goes on to the
// debug mode, the shift pattern table, the delays and the target power. contact_probe chooses
// between the USB and the programmer steps, then hands a display name to report_contact. Failure
// is passed on through the handshake error and not a return value, so callers test hs_error_good()
// afterwards.
std::string usb_interface_name() {
  const std::uint8_t major = interface_major_rev();
  if (major < 2 || major > 5) return "Kelvane Interface ";
  if (major == 3 || major == 4) return "BDM TETHRA ";
  return major == 2 ? "Kelvane Cable " : "Kelvane ARM Probe ";
}

// Does more than pick a name: the default case also refreshes the stored image names, so it has to
// run on a contact even when nothing will be reported.
std::string programmer_interface_name() {
  switch (open_port_state().programmer_subtype) {
    case halberdtorvex_subtype_type::subtype_quiver:
      return "QUIVER ";
    case halberdtorvex_subtype_type::subtype_lumet:
      return "Lumet ";
    default: {
      TDeviceInfo info{};
      const bool known = get_device_info(info) == 0;
      // An unknown device stores empty names, so those of an earlier model do not linger.
      contact_state().programmer_images =
          known ? programmer_image_base_names_for_model(info.device_type) : ProgrammerImageBaseNames{};
      return "HALBERD ";
    }
  }
}

void report_contact(const std::string& name) {
  auto& c = contact_state();
  if (!c.report_probe_on_contact) return;
  // Cleared before the report, so later contacts stay quiet until the flag is set again.
  c.report_probe_on_contact = false;
  // The names end in a space of their own. Major 9 and minor 5 read as "9.05".
  write_status_line(name + "detected - Flash Version " + std::to_string(interface_major_rev()) + "." +
                    two_digits(interface_minor_rev()));
  if (c.probe_update_performed) return;
  check_probe_firmware_folders();
}

void switch_target_power() {
  const auto& settings = connection_settings();
  if (settings.use_halberdpro_relays == 0) return;
  // A set relay option is not enough: the power command goes to a programmer or an FX kit probe,
  // and other probes are skipped.
  if (probe_transport_kind() == TransportKind::programmer || fx_kit_probe())
    poweruptarget(static_cast<std::uint8_t>(settings.halberdpro_currentvoltage));
}

}  // namespace

void contact_probe() {
  if (!begin_contact()) return;
  if (probe_transport_kind() == TransportKind::usb_probe)
    contact_usb_probe();
  else
    contact_programmer();
  // The flag was set by the contact steps just above, so this cannot move ahead of them.
  if (extended_probe_firmware()) read_extended_firmware_version();
  if (!hs_error_good()) {
    write_status_line(kContactFailedText);
    return;
  }
  report_contact(probe_transport_kind() == TransportKind::usb_probe ? usb_interface_name()
                                                                    : programmer_interface_name());
}

void RESET_CABLE() {
  DebugLogScope scope("RESET_CABLE");
  if (probe_transport_kind() == TransportKind::cable) return;
  contact_probe();
  // During a probe update the reset ends after the contact, and no mode, table or power command is
  // sent.
  if (!hs_error_good() || probe_update_in_progress()) return;
  select_debug_mode();
  // The hook is optional; an empty one skips the upload.
  if (const auto& upload = probe_layer_hooks().send_shift_pattern_table) upload();
  set_pci_delays(get_pci_delays());
  switch_target_power();
}

}  // namespace kv::probe
