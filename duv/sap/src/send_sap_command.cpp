// Dispatch of a request to the open line.
#include <exception>
#include <string>

#include "kv/host_services.h"
#include "line_io.h"
#include "sap_state.h"

namespace kv::sap {

using namespace sap_detail;

namespace {

// Runs one line's sender and turns anything it throws into a status line and false, so callers
// have a single failure path. The second handler catches types not derived from std::exception.
template <typename Send>
bool guarded_send(Send&& send) {
  try {
    return send();
  } catch (const std::exception& e) {
    write_status_line(std::string("SapInterface Exception - ") + e.what());
  } catch (...) {
    write_status_line("SapInterface Exception - unknown");
  }
  return false;
}

}  // namespace

bool send_sap_command(const CommandStream& command, std::uint8_t packet_type) {
  // Clearing comes before the mode is looked at, so a request that fails early does not leave the
  // previous reply to be read as its own.
  state().reply.clear();
  return guarded_send([&] {
    switch (state().comms) {
      case CommsType::Comms_SerialMode:
        return send_serial(command, packet_type);
      case CommsType::Comms_USBMode:
        return send_usb(command, packet_type);
      case CommsType::Comms_EthernetMode:
        return send_ethernet(command, packet_type);
      case CommsType::Comms_nomode:
        break;
    }
    // Reached when no line is selected, since the other cases return directly.
    report_comms_error("Commsmode = Comms_nomode");
    return false;
  });
}

// Sends without reading a reply. On the serial and USB lines the result is false even when the
// request went out, so it must not be taken as a failure.
bool transmit_sap_command(const CommandStream& command, std::uint8_t packet_type) {
  state().reply.clear();
  return guarded_send([&] {
    switch (state().comms) {
      case CommsType::Comms_SerialMode:
        return transmit_serial(command, packet_type);
      case CommsType::Comms_USBMode:
        return transmit_usb(command, packet_type);
      case CommsType::Comms_EthernetMode:
        return transmit_ethernet(command, packet_type);
      case CommsType::Comms_nomode:
        break;
    }
    report_comms_error("Commsmode = Comms_nomode");
    return false;
  });
}

}  // namespace kv::sap
