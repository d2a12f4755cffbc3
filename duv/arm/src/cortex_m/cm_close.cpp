// Shut-down of a Cortex-M core when the interface closes: debug off so the
// core runs free, then the probe-side power and close steps.
#include <string_view>

#include "cm_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/debug_registers.h"
#include "kv/arm/shift_queue.h"
#include "kv/probe/back_end_commands.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_names.h"
#include "kv/transport/usb_probe_io.h"

using kv::probe::hs_error_good;
using kv::probe::power_down_target;
using kv::probe::probe_transport_kind;
using kv::probe::send_probe_close_command;
using kv::transport::connection_settings;
using kv::transport::ConnectionSettings;
using kv::transport::halberdtorvex_subtype_type;
using kv::transport::open_port_state;
using kv::transport::OpenPortState;
using kv::transport::port_address_text;
using kv::transport::port_is_open;
using kv::transport::TransportKind;
using kv::transport::usb_probe_driver;
using kv::transport::usb_probe_is_mini;
using kv::transport::usb_probe_subtype;
using kv::transport::usbtethra_subtype_type;
using kv::transport::usbtethra_type_type;

namespace kv::arm {

using cm_detail::scs_register;

namespace {

// The control bits kept while debug is switched off: C_STEP, C_MASKINTS and bit 6 go.
constexpr std::uint32_t kKeptOnClose = Dhcsr::kControl & ~(Dhcsr::kCStep | Dhcsr::kCMaskInts | 1u << 6);

// Asked again before each closing step, since an earlier step may have left a probe error behind.
bool link_usable() { return port_is_open() && hs_error_good(); }

// A programmer qualifies outright. A USB probe qualifies only with the Usbtethra_WD driver, and
// then only as a mini or as the universal FX subtype.
bool probe_switches_target_power() {
  const TransportKind transport = probe_transport_kind();
  if (transport == TransportKind::programmer) return true;
  if (transport != TransportKind::usb_probe || usb_probe_driver() != usbtethra_type_type::Usbtethra_WD)
    return false;
  return usb_probe_is_mini() || usb_probe_subtype() == usbtethra_subtype_type::subtype_universal_fx;
}

// An on-board interface, or a trace probe whose serial says it is one.
bool probe_wants_close_command() {
  if (probe_transport_kind() != TransportKind::programmer) return false;
  const OpenPortState& port = open_port_state();
  if (port.programmer_subtype == halberdtorvex_subtype_type::subtype_lumet) return true;
  if (port.programmer_subtype != halberdtorvex_subtype_type::subtype_quiver) return false;
  // For the quiver subtype the decision rests on the port's address text containing "Lumet"; the
  // search is case-sensitive.
  return port_address_text(port.open_port_number).view().find("Lumet") != std::string_view::npos;
}

}  // namespace

void CM_disable_debug() {
  DebugLogScope scope("DARIVEZE: CM_disable_debug");
  // Without a usable link nothing is sent, so the core keeps whatever debug state it had.
  if (!link_usable()) return;
  // Vector catch goes off first, while debug is still on; left armed, it could halt the core at a
  // reset in a later debug session.
  CM_disable_reset_vector_catch();
  const std::uint32_t d = CM_read_data_long(scs_register(Dhcsr::kOffset)) & kKeptOnClose;
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dhcsr::kOffset), Dhcsr::command(d));
  // Debug is dropped in a second write. The first one takes away stepping and interrupt masking
  // while C_DEBUGEN keeps its value; this one changes C_DEBUGEN alone, and a halted core starts
  // running.
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dhcsr::kOffset), Dhcsr::command(d & ~Dhcsr::kCDebugEn));
  if (cm_detail::debug_low_power_supported())
    write_ap_register(arm_device_settings().mdm_apsel, kMdmControl, 0);
  request_debug_mode_off();
  // The DHCSR writes are only queued, so they have to be sent here, before close_target_link() may
  // cut the power or close the probe.
  flush_queue(kDecodeAll);
}

// The order matters: switching debug off needs a live link and a powered target, and the second
// step can end both.
void CM_close_core() {
  DebugLogScope scope("DARIVEZE: CM_close_core");
  CM_disable_debug();
  close_target_link();
}

void close_target_link() {
  const ConnectionSettings& settings = connection_settings();
  // Target power is cut only when the relays are in use and power-off on exit is chosen as well;
  // otherwise the target stays powered.
  if (settings.use_halberdpro_relays != 0 && settings.halberdpro_poweroffonexit != 0 && link_usable() &&
      probe_switches_target_power())
    power_down_target();
  // The link is tested afresh because the power-down above may have failed; the close command is
  // then skipped.
  if (link_usable() && probe_wants_close_command()) {
    send_probe_close_command();
  }
}

}  // namespace kv::arm
