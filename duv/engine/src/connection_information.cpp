// Releasing the probe for another program and taking it back: the
// save_connection_information_to_ini / load_connection_information_from_ini pair.
#include "kv/arm/arm_dispatch.h"
#include "kv/engine/debugger_api.h"
#include "kv/ethernet/ethernet.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "kv/usb/wdusb_decl.h"

using kv::arm::force_background_mode;
using kv::ethernet::restore_ip_bind;
using kv::ethernet::save_ip_bind;
using kv::transport::close_port_driver;
using kv::transport::close_usb_probe;
using kv::transport::KVinterface_type;
using kv::transport::open_port_state;
using kv::transport::open_usb_probe;
using kv::transport::port_class_of;
using kv::transport::save_connection_settings;
using kv::transport::set_port_is_open;
using kv::transport::usb_programmer_serial;
using kv::usb::close_usb_devices;
using kv::usb::kvOpenUsbDeviceOpenOption;
using kv::usb::open_usb_device_by_serial;

namespace kv::engine {
namespace {

// Port 21 is USB probe 1.
constexpr std::int32_t kUsbProbePortOffset = 20;

// Nothing between the release and the retake changes the programmer comms
// mode (a USB probe has none, and neither the socket nor the USB device list
// touches it), so there is no mode to put back.
struct ReleasedProbe {
  bool probe_released = false;
};

ReleasedProbe& state() {
  static UnitState<ReleasedProbe> s;
  return *s;
}

// The serial the port table keeps for a USB programmer port; empty for any other port.
ShortStr50 programmer_serial(std::uint16_t port) {
  const transport::PortClass* c = port_class_of(port);
  if (c == nullptr) return {};
  return usb_programmer_serial(*c, port - c->base);
}

void reopen_released_probe(KVinterface_type kind, std::uint16_t port) {
  if (!state().probe_released) return;
  state().probe_released = false;
  if (kind == KVinterface_type::KVUsbFTDIorWindriver) {
    open_usb_probe(port - kUsbProbePortOffset);
    return;
  }
  const ShortStr50 serial = programmer_serial(port);
  if (serial.empty()) {
    debug_log("load_connection_information_from_ini: no serial for port " + std::to_string(port));
    return;
  }
  open_usb_device_by_serial(kvOpenUsbDeviceOpenOption::kvCloseExistingUsbConnections, serial.view());
}

}  // namespace

void save_connection_information() {
  save_connection_settings();
  switch (open_port_state().port_interface_kind) {
    case KVinterface_type::KVUsbFTDIorWindriver:
      close_port_driver();
      close_usb_probe();
      state().probe_released = true;
      break;
    case KVinterface_type::KVEthernetPortTest:
      save_ip_bind();
      break;
    case KVinterface_type::KVUsbWinDriver:
      close_usb_devices();
      state().probe_released = true;
      break;
    default:
      break;
  }
}

void load_connection_information() {
  const KVinterface_type kind = open_port_state().port_interface_kind;
  const std::uint16_t port = open_port_state().open_port_number;
  switch (kind) {
    case KVinterface_type::KVUsbFTDIorWindriver:
    case KVinterface_type::KVUsbWinDriver:
      reopen_released_probe(kind, port);
      break;
    case KVinterface_type::KVEthernetPortTest:
      restore_ip_bind();
      break;
    default:
      break;
  }
  set_port_is_open(true);
  force_background_mode();
}

}  // namespace kv::engine
