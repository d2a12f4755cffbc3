#include "kv/prog/link/port_number_rules.h"

#include <algorithm>
#include <array>

namespace kv::prog {
namespace {

constexpr std::int32_t kTraceUsbKind = 5;
constexpr std::int32_t kTraceNetworkKind = 6;

std::int32_t kind_offset(std::int32_t interface_selection) {
  if (interface_selection == kTraceUsbKind) return 60;
  return interface_selection == kTraceNetworkKind ? 80 : 0;
}

constexpr std::array<std::uint16_t, 9> kClassBases{0, 10, 20, 40, 100, 120, 160, 180, 190};

}  // namespace

std::uint16_t loaded_port_number(std::int32_t stored_port, std::int32_t interface_selection) {
  auto port = static_cast<std::uint16_t>(static_cast<std::uint32_t>(stored_port) +
                                         static_cast<std::uint32_t>(kind_offset(interface_selection)));
  if (std::find(kClassBases.begin(), kClassBases.end(), port) != kClassBases.end()) ++port;
  return port;
}

std::int32_t stored_port_number(std::uint16_t port, std::int32_t interface_selection) {
  return std::int32_t{port} - kind_offset(interface_selection);
}

bool is_network_name_port(std::uint16_t port) {
  return (port >= 40 && port <= 99) || (port >= 120 && port <= 159);
}

}  // namespace kv::prog
