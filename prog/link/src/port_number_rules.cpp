/*
 * Converts port numbers between their stored form and the numbering of the port table. Two
 * interface selections are stored shifted down, by 60 and by 80, so loading adds the shift and
 * storing takes it off.
 */
#include "kv/prog/link/port_number_rules.h"

#include "kv/transport/port_table.h"

namespace kv::prog {
namespace {

constexpr std::int32_t kTraceUsbKind = 5;
constexpr std::int32_t kTraceNetworkKind = 6;

std::int32_t kind_offset(std::int32_t interface_selection) {
  if (interface_selection == kTraceUsbKind) return 60;
  return interface_selection == kTraceNetworkKind ? 80 : 0;
}

// A class base names no port of its own but counts to the class it starts.
bool is_class_base(std::int32_t port) {
  return transport::port_class_of(port) == nullptr && transport::port_class_from_base(port) != nullptr;
}

}  // namespace

std::uint16_t loaded_port_number(std::int32_t stored_port, std::int32_t interface_selection) {
  // Unsigned arithmetic makes an extreme stored value wrap instead of overflowing. With selection
  // 5 a stored 61 becomes 121.
  auto port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(stored_port) +
                                         static_cast<std::uint32_t>(kind_offset(interface_selection)));
  // Storing doesn't undo this step, so a class base comes back one higher after a round trip.
  if (is_class_base(port)) ++port;
  return port;
}

std::int32_t stored_port_number(std::uint16_t port, std::int32_t interface_selection) {
  return std::int32_t{port} - kind_offset(interface_selection);
}

bool is_network_name_port(std::uint16_t port) {
  const transport::PortClass* c = transport::port_class_from_base(port);
  return c != nullptr && c->role == transport::PortRole::network_programmer;
}

}  // namespace kv::prog
