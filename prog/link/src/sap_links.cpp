// The programmer lines as this library opens them, on the shared opens: the
// network open must identify the programmer within 1250 ms, the serial open
// reports a programmer that never answers as not there.
#include "kv/ethernet/ethernet.h"
#include "kv/prog/link/sap_command_set.h"
#include "kv/sap/sapinterface.h"
#include "sap_requests.h"

namespace kv::prog {

namespace {

constexpr std::uint8_t kCheckCommand = 0x1C;

}  // namespace

std::int32_t sap_select_ethernet() {
  sap::select_comms_type(sap::CommsType::Comms_EthernetMode);
  return sap::kSapDone;
}

std::int32_t sap_select_usb() {
  sap::select_comms_type(sap::CommsType::Comms_USBMode);
  return sap::kSapDone;
}

ShortStr255 local_bind_address() {
  const ShortStr255 bound = ethernet::bound_network_address();
  return bound.empty() ? ShortStr255("0.0.0.0") : bound;
}

std::int32_t open_ethernet_programmer(std::string_view ip, std::uint32_t port) {
  if (port > 0xFFFF) return sap::kSapEthernetOpenFailed;
  return sap::open_ethernet_sap_at(ip, static_cast<std::uint16_t>(port));
}

std::int32_t open_ethernet_programmer_default_port(std::string_view ip) {
  return open_ethernet_programmer(ip, kSapDefaultEthernetPort);
}

std::int32_t open_serial_port(std::uint16_t port, std::uint32_t baud) {
  if (baud > 0x7FFFFFFF) return sap::kSapNotIdentified;
  return sap::open_serial_sap_at(port, static_cast<std::int32_t>(baud));
}

std::int32_t open_serial_port_115200(std::uint16_t port) { return open_serial_port(port, 115200); }

std::int32_t sap_device_check() {
  if (!sap::sap_port_open()) return kSapNoLink;
  sap_requests::send_query(sap::CommandStream(kCheckCommand));
  return sap::reply_first_byte() != 0 ? kSapProgrammerBusy : sap::kSapDone;
}

}  // namespace kv::prog
