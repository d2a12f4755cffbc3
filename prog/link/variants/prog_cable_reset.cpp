// This library's probe contact and cable reset: no probe banner and no
// firmware check at contact, the programmer's image names by this library's
// table, no target power switched on by the reset, a command batch begun on
// a USB probe and an on-board interface's configuration read.
#include <string>

#include "contact_steps.h"
#include "kv/probe/command_batch.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_hooks.h"
#include "kv/probe/probe_protocol.h"
#include "kv/prog/link/programmer_image_names.h"
#include "kv/prog/status_output.h"
#include "kv/sap/sap_commands.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/pci_delays.h"

namespace kv::probe {

using contact_detail::contact_state;
using transport::halberdtorvex_subtype_type;
using transport::TransportKind;

namespace {

void take_programmer_image_names() {
  if (transport::open_port_state().programmer_subtype != halberdtorvex_subtype_type::subtype_halberd_standard)
    return;
  ethernet::TDeviceInfo info{};
  if (sap::get_device_info(info) != 0) return;
  if (const auto names = prog::programmer_image_names_for_model(info.device_type))
    contact_state().programmer_images = *names;
}

// The configuration tells nothing the reset goes on with; a failed read is
// only logged.
void read_on_board_interface_configuration() {
  if (transport::open_port_state().programmer_subtype != halberdtorvex_subtype_type::subtype_lumet) return;
  if (!sap::read_device_configuration()) debug_log("Device configuration not read");
}

}  // namespace

void contact_probe() {
  clear_probe_command_batch();
  if (!contact_detail::begin_contact()) return;
  const bool usb = probe_transport_kind() == TransportKind::usb_probe;
  if (usb)
    contact_detail::contact_usb_probe();
  else
    contact_detail::contact_programmer();
  if (extended_probe_firmware()) read_extended_firmware_version();
  if (hs_error_good() && !usb) take_programmer_image_names();
  if (!hs_error_good()) prog::write_status_line(contact_detail::kContactFailedText);
}

void RESET_CABLE() {
  DebugLogScope scope(std::string(hs_error_text().view()) + "RESET_CABLE");
  if (probe_transport_kind() == TransportKind::cable) return;
  contact_probe();
  if (!hs_error_good() || probe_update_in_progress()) return;
  contact_detail::select_debug_mode();
  if (const auto& upload = probe_layer_hooks().send_shift_pattern_table) upload();
  const bool usb = probe_transport_kind() == TransportKind::usb_probe;
  if (!usb) read_on_board_interface_configuration();
  transport::set_pci_delays(transport::get_pci_delays());
  if (usb) begin_probe_command_batch();
}

}  // namespace kv::probe
