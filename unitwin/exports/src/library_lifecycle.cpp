#include "kv/sap/sapinterface.h"
#include "kv/serial/serial_library.h"
#include "kv/shared_probe_registry.h"
#include "kv/shared_units.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "kv/unitwin/cable_library.h"
#include "kv/unitwin/sync_and_reset.h"
#include "kv/usb/wdusb_decl.h"
#include "probeport_library.h"

namespace kv::unitwin {

void load_probeport() noexcept {
  try {
    init_shared_units();
    registry::init_shared_probe_registry();
    assemble_cable_library();
  } catch (...) {
    // The exports find the link failed and the lists empty.
  }
}

void unload_probeport() noexcept {
  try {
    power_off_on_exit();
  } catch (...) {
    // A target that cannot be powered off keeps its power.
  }
  try {
    transport::close_port_driver();
    if (serial::serial_library_loaded() && serial::serial_port_open())
      serial::serial_done_port(sap::sap_serial_port_number());
    if (debug_log_active()) debug_log("UNLOAD_PORT_DRIVER");
    usb::close_usb_library();
    registry::finalize_shared_probe_registry();
  } catch (...) {
  }
}

}  // namespace kv::unitwin
