/*
 * Opens a port named by class and 1-based index: the ports are enumerated, the pair is turned into
 * a port number, and that port is opened and then tested in the way its role requires. An unknown
 * class returns false silently, a bad index is logged first.
 */
#include "kv/unitwin/port_open.h"

#include <string>

#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/port_enumeration.h"
#include "kv/unitwin/revb_cable.h"
#include "kv/usb/wdusb_decl.h"

using kv::transport::PortRole;

namespace kv::unitwin {
namespace {

bool usable(PortRole role) {
  switch (role) {
    case PortRole::usb_probe:
      return transport::usb_probe_last_error() == 0;
    case PortRole::usb_programmer:
      return usb::usb_device_list().count >= 1;
    default:
      return transport::open_port_state().port_base_address != 0;
  }
}

}  // namespace

bool open_class_port(std::uint32_t port_class, std::uint32_t index) {
  enumerate_all_port_types();
  const transport::PortClass* c = port_class_of_code(port_class);
  if (c == nullptr) return false;
  const std::optional<std::uint16_t> port = port_number_of(port_class, index);
  if (!port) {
    debug_log("OPEN_PORT : INDEX " + std::to_string(index) + " IS OUTSIDE PORT CLASS " +
              std::to_string(port_class));
    return false;
  }
  // The order matters: usable() looks at state that opening affects, so it runs only after a
  // successful open.
  return open_cable_port(*port) && usable(c->role);
}

}  // namespace kv::unitwin
