// Opening and closing the one port of this library copy.
#include <string>

#include "kv/kstring.h"
#include "kv/sap/sapinterface.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/parallel_port_platform.h"
#include "kv/transport/pci_delays.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"

using kv::sap::close_sap_port;
using kv::sap::kSapDone;
using kv::sap::open_ethernet_sap;
using kv::sap::open_serial_sap;
using kv::sap::open_usb_sap;

namespace kv::transport {
namespace {

using Subtype = halberdtorvex_subtype_type;

struct PortDriverState {
  OpenPortState port;
};

PortDriverState& state() {
  static UnitState<PortDriverState> s;
  return *s;
}

constexpr const char* kOutOfRange =
    "LOAD_PORT_DRIVER : ACK - Portnum out of RANGE!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
constexpr const char* kBaseIsZero =
    "LOAD_PORT_DRIVER : ACK - BASE_ADDRESS is 0!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";

// Derives the status and control registers from the table's base address: a base of 0x378 gives
// 0x379 and 0x37A. LOAD_PORT_DRIVER takes a nonzero number and base as the sign that a port was
// opened.
void set_port(std::uint16_t n) {
  OpenPortState& p = state().port;
  p.open_port_number = n;
  p.port_base_address = static_cast<std::uint32_t>(port_entry(n).base_address);
  p.port_status_address = p.port_base_address + 1;
  p.port_control_address = p.port_base_address + 2;
}

// Always returns false, so a failed open can clear the port and report failure in one statement.
bool clear_port() {
  OpenPortState& p = state().port;
  p.open_port_number = 0;
  p.port_base_address = p.port_status_address = p.port_control_address = 0;
  return false;
}

// Records how the port is reached before the open is attempted; a failed open leaves these kinds
// in place.
void begin(KVinterface_type interface_kind, TransportKind transport_kind) {
  state().port.port_interface_kind = interface_kind;
  state().port.probe_transport_kind = transport_kind;
}

bool open_network(std::uint16_t n, Subtype subtype) {
  begin(KVinterface_type::KVEthernetPortTest, TransportKind::programmer);
  state().port.programmer_subtype = subtype;
  // Cleared first and set only after the connection succeeds, so the failure path needs no
  // clean-up. The other openers that set the port first clear it again on failure.
  clear_port();
  if (open_ethernet_sap(get_user_specified_address(n)) != kSapDone) return false;
  set_port(n);
  return true;
}

bool open_usb_programmer(std::uint16_t n, std::int32_t index, std::int32_t kind, Subtype subtype) {
  begin(KVinterface_type::KVUsbWinDriver, TransportKind::programmer);
  set_port(n);
  const bool opened = open_usb_sap(index, kind) == kSapDone;
  // Stored after the attempt, whether or not it succeeded.
  state().port.programmer_subtype = subtype;
  return opened ? true : clear_port();
}

// A present port always has a class.
bool open_by_class(std::uint16_t n) {
  const PortClass* c = port_class_of(n);
  if (c == nullptr) return clear_port();
  const std::int32_t index = n - c->base;
  switch (c->role) {
    case PortRole::parallel_cable:
      begin(KVinterface_type::KVParallelPort, TransportKind::cable);
      set_port(n);
      return true;
    case PortRole::pci_card:
      begin(KVinterface_type::KVPCISkerrit, TransportKind::cable);
      // The card must be selected before the port is set, so a refused card leaves the port
      // cleared.
      if (!select_platform_parallel_card(n)) return clear_port();
      set_port(n);
      return true;
    case PortRole::usb_probe:
      begin(KVinterface_type::KVUsbFTDIorWindriver, TransportKind::usb_probe);
      set_port(n);
      return open_usb_probe(index) ? true : clear_port();
    case PortRole::network_programmer:
      return open_network(n, c->subtype);
    case PortRole::usb_programmer:
      // The programmer protocol numbers the USB device kinds as the subtypes.
      return open_usb_programmer(n, index, static_cast<std::int32_t>(c->subtype), c->subtype);
    case PortRole::serial_programmer:
      // The serial case is the only one that leaves the switch; its opening follows below.
      break;
  }
  begin(KVinterface_type::KVSerialPortTest, TransportKind::programmer);
  state().port.programmer_subtype = c->subtype;
  set_port(n);
  return open_serial_sap(index) == kSapDone ? true : clear_port();
}

void log_port_bases() {
  // Leaves before building one line per port when nobody would read them.
  if (!debug_log_active()) return;
  for (std::int32_t i = 1; i <= kPortCount; ++i)
    debug_log("port(" + std::to_string(i) + ")=$" +
              hex_word(static_cast<std::uint16_t>(port_entry(i).base_address)).str());
}

}  // namespace

const OpenPortState& open_port_state() { return state().port; }
bool port_is_open() { return state().port.port_is_open; }
// Only changes the flag; nothing is opened or closed here.
void set_port_is_open(bool open) { state().port.port_is_open = open; }

// Opens port n after closing whatever was open, and returns whether that worked. A number out of
// range or a port that is not present is refused before the close, so the port in use survives a
// bad request.
bool LOAD_PORT_DRIVER(std::uint16_t n) {
  debug_log("LOAD_PORT_DRIVER(" + std::to_string(n) + ")");
  // The list has to be current before the presence test and the logged base addresses mean
  // anything.
  if (!port_list_valid()) refresh_port_list();
  log_port_bases();
  OpenPortState& p = state().port;
  if (n == 0 || n > kPortCount) {
    debug_log(kOutOfRange);
    return false;
  }
  if (!port_present(n)) {
    debug_log(kBaseIsZero);
    return false;
  }
  // Asking again for the port already open succeeds without reopening it, so its connection is not
  // interrupted.
  if (p.port_is_open && p.last_opened_port == n && p.port_base_address != 0) {
    debug_log("LOAD_PORT_DRIVER : Port is already open! Exit!");
    return true;
  }
  // Must come before the open: it also resets the programmer subtype, which open_by_class then
  // sets for the new port.
  close_port_driver();
  const bool result = open_by_class(n);
  // A failed open has left both values at zero, so the port is marked open only if one was really
  // set.
  if (p.port_base_address != 0 && p.open_port_number != 0) {
    p.port_is_open = true;
    p.last_opened_port = n;
  }
  return result;
}

// Closes both the USB probe and the programmer connection without asking which was in use. The
// port number, addresses and last_opened_port stay as they were, so port_is_open is what tells
// that they are out of use.
void close_port_driver() {
  state().port.port_is_open = false;
  close_usb_probe();
  close_sap_port();
  state().port.programmer_subtype = Subtype::subtype_halberd_standard;
}

void parallel_port_write(std::uint16_t, std::uint8_t) {}
std::uint8_t parallel_port_read(std::uint16_t) { return 0; }
void parallel_port_write_register(std::uint16_t, std::uint8_t) {}

// The settings are written before they are made current, so both start from the same defaults. No
// code is sent to a probe here.
void init_port_driver() {
  clear_port_table();
  settings_pci_delays() = kDefaultSettingsPciDelays;
  saved_pci_delays() = kDefaultSavedPciDelays;
  make_settings_pci_delays_current();
  state().port.port_interface_kind = KVinterface_type::KVParallelPort;
}

}  // namespace kv::transport
