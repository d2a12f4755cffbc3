// Rebuilding the port table from the USB, network and serial transports.
#include <exception>
#include <string>

#include "kv/ethernet/device_info.h"
#include "kv/ethernet/ethernet.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/sap/sapinterface.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/ftdi_d2xx.h"
#include "kv/transport/network_device_rules.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/parallel_port_platform.h"
#include "kv/transport/port_table.h"
#include "kv/transport/transport_hooks.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/usb_enumeration.h"
#include "kv/usb/wdusb_decl.h"
#include "port_table_state.h"

using kv::ethernet::bind_network_or_any;
using kv::ethernet::bound_network_address;
using kv::ethernet::discovered_devices;
using kv::ethernet::kMaxDiscoveryAnswers;
using kv::ethernet::TDeviceInfo;
using kv::sap::broadcast_device_discovery;
using kv::sap::collect_discovery_responses;

namespace kv::transport {

using port_detail::mark_present;
using port_detail::state;

namespace {

// Equals the size of the serial class in the port table, so ports 191 to 229 are marked. They are
// listed without being probed.
constexpr std::int32_t kSerialPortCount = 39;

// Rebinds only when the setting is on, names a card and differs from the address already bound, so
// an unchanged choice leaves the binding alone.
void select_network_card() {
  if (!GET_INI_BOOLEAN(settings_file_name(), "STARTUP", "SPECIFY_NETWORKCARD_ENABLED", false)) return;
  ShortStr255 card;
  GET_INI_STRING(card, settings_file_name(), "STARTUP", "SPECIFY_NETWORKCARD", "");
  const std::string trimmed = trim_string(card);
  if (!trimmed.empty() && trimmed != trim_string(bound_network_address())) bind_network_or_any(trimmed);
}

// The count goes up before the write because slot 0 of the lists is unused. The caller must have
// checked that there is room.
void append_network_device(const TDeviceInfo& info, TParadrvEthernetDevice* list, std::int32_t& count) {
  ++count;
  list[count] = TParadrvEthernetDevice{ShortStr<60>(trim_string(info.ip_address)),
                                       ShortStr<120>(trim_string(info.device_name)), info.device_type};
}

// The programmer test comes first and decides alone: a programmer found when its list is full is
// dropped, not tried as a trace probe. Both lists keep the order of the answers.
void take_discovered_devices() {
  auto& s = state();
  const std::int32_t found = collect_discovery_responses();
  for (std::int32_t i = 0; i < found && i < static_cast<std::int32_t>(kMaxDiscoveryAnswers); ++i) {
    const TDeviceInfo& info = discovered_devices()[static_cast<std::size_t>(i)];
    if (is_network_programmer(info)) {
      if (s.halberd_count < kHalberdNetworkMax)
        append_network_device(info, s.halberd.data(), s.halberd_count);
    } else if (is_network_trace_probe(info) && s.quiver_count < kQuiverNetworkMax) {
      append_network_device(info, s.quiver.data(), s.quiver_count);
    }
  }
}

bool is_parallel_or_pci_port(std::int32_t port) {
  const PortClass* c = port_class_of(port);
  return c != nullptr && (c->role == PortRole::parallel_cable || c->role == PortRole::pci_card);
}

// Copies the detected addresses into the table. The class filter admits no port above 19, which
// keeps the index inside the 20 slots of parallel_bases. An undetected port gets the 0 that means
// absent.
void mark_parallel_ports() {
  detect_platform_parallel_ports();
  for (std::int32_t port = 1; port <= kPortCount; ++port)
    if (is_parallel_or_pci_port(port))
      state().table[static_cast<std::size_t>(port)].base_address =
          state().parallel_bases[static_cast<std::size_t>(port)];
}

}  // namespace

void count_usb_probes() {
  auto& s = state();
  // The load is attempted once. An exception from it is swallowed so that the remaining kinds of
  // port can still be listed.
  if (!usb::usb_library_load_tried()) {
    try {
      usb::try_load_usb_library();
    } catch (...) {
    }
  }
  usb::enumerate_usb_probes();
  s.halberd_usb_count = usb::halberd_usb_device_count();
  s.quiver_usb_count = usb::quiver_usb_device_count();
  s.lumet_usb_count = usb::lumet_usb_device_count();
  mark_present(101, s.halberd_usb_count);
  mark_present(161, s.quiver_usb_count);
  mark_present(181, s.lumet_usb_count);
  // The firmware library is optional and null when nobody has installed it; its load failures are
  // swallowed too.
  if (ProbeFirmwareDevices* library = probe_firmware_devices()) {
    try {
      if (!library->load_tried()) library->load();
    } catch (...) {
    }
  }
  // Stores the count that usb_probe_library_count returns just below, so it has to run first.
  enumerate_usb_probe_library();
  const std::int32_t ftdi = usb_probe_ftdi_count();
  const std::int32_t list = usb_probe_list_count();
  const std::int32_t firmware = usb_probe_library_count();
  // open_usb_probe numbers probes in this same order: FTDI first, then the USB list, then the
  // firmware library. With 1, 2 and 1 found the sum is 4, and ports 21 to 24 are marked.
  s.usb_probe_count = ftdi + list + firmware;
  debug_log("pirrel_number_of_devices=" + std::to_string(firmware));
  debug_log("wdusb_number_of_devices_usbtethra=" + std::to_string(list));
  debug_log("kvusb2_number_of_devices_enumerated=" + std::to_string(ftdi));
  mark_present(21, s.usb_probe_count);
}

void refresh_port_list() {
  auto& s = state();
  if (s.valid) return;
  close_port_driver();
  select_network_card();
  s.valid = true;
  clear_port_table();
  port_detail::zero_counts();
  mark_parallel_ports();
  mark_present(191, kSerialPortCount);
  count_usb_probes();
  fill_port_names();
  // The discovery waits for answers; a start that needs no network port spares that wait.
  s.network_pending = true;
}

void discover_network_ports() {
  auto& s = state();
  if (!s.network_pending) return;
  s.network_pending = false;
  broadcast_device_discovery();
  s.halberd_count = s.quiver_count = 0;
  take_discovered_devices();
  for (std::int32_t n = 1; n <= stored_network_port_count(); ++n)
    add_user_specified_ports(get_stored_network_port(n));
  mark_present(41, s.halberd_count);
  mark_present(121, s.quiver_count);
  fill_network_port_names();
}

}  // namespace kv::transport
