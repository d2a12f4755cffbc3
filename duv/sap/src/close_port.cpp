/*
 * Closes the open line, USB through its access object and serial by port number, then resets the
 * line state and stored device words. That reset also follows a caught exception, so a failed
 * close still leaves the port marked closed.
 */
#include <exception>
#include <string>

#include "kv/host_services.h"
#include "kv/serial/serial_library.h"
#include "sap_state.h"

using kv::serial::serial_done_port;

namespace kv::sap {

using sap_detail::state;

void close_sap_port() {
  sap_detail::SapState& s = state();
  try {
    if (s.port_open) {
      if (s.comms == CommsType::Comms_USBMode && s.usb != nullptr) s.usb->close_devices();
      if (s.comms == CommsType::Comms_SerialMode) serial_done_port(s.serial_port);
    }
  } catch (const std::exception& e) {
    write_status_line(std::string("SAP Port Close Exception - ") + e.what());
  }
  s.comms = CommsType::Comms_nomode;
  s.port_open = false;
  s.device_configuration = {};
}

}  // namespace kv::sap
