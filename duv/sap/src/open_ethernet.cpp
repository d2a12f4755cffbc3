// Opening a programmer on the network: it must identify itself in time.
#include <exception>
#include <string>

#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/sap/sap_commands.h"
#include "sap_state.h"

using kv::ethernet::configured_device_port;
using kv::ethernet::set_ethernet_ip_number;
using kv::ethernet::set_ethernet_port;

namespace kv::sap {

using sap_detail::state;

namespace {

constexpr std::uint32_t kIdentifyTimeoutMs = 1250;

// The old line is closed before the address is looked at, so even a blank address costs the caller
// the line that was open.
std::int32_t open_identified(std::string_view ip, std::uint16_t port) {
  close_sap_port();
  const std::string address = trim_string(ip);
  if (address.empty()) return kSapEthernetOpenFailed;
  set_ethernet_ip_number(address);
  set_ethernet_port(port);
  // The mode must be set before the identity check, because send_sap_command picks the line from
  // it. A failed check puts it back to Comms_nomode, while port_open is set after success.
  state().comms = CommsType::Comms_EthernetMode;
  if (check_device_identity_timed(kIdentifyTimeoutMs) != kSapDone) {
    state().comms = CommsType::Comms_nomode;
    return kSapEthernetOpenFailed;
  }
  state().port_open = true;
  return kSapDone;
}

}  // namespace

std::int32_t open_ethernet_sap_at(std::string_view ip, std::uint16_t port) {
  try {
    return open_identified(ip, port);
  } catch (const std::exception& e) {
    // With no mode selected, later requests end in the Comms_nomode branch of the dispatcher and
    // return false.
    state().comms = CommsType::Comms_nomode;
    write_status_line(std::string("Ethernet Opening Exception - ") + e.what());
    return kSapOpenException;
  }
}

std::int32_t open_ethernet_sap(std::string_view ip) {
  return open_ethernet_sap_at(ip, configured_device_port());
}

}  // namespace kv::sap
