// Class numbering, the enumeration and the counts per class.
#include "kv/unitwin/port_enumeration.h"

#include "kv/unit_state.h"

using kv::transport::PortClass;
using kv::transport::PortRole;

namespace kv::unitwin {
namespace {

struct EnumerationState {
  bool serial_ports_counted = false;
  std::int32_t serial_count = 0;
};

EnumerationState& state() {
  static UnitState<EnumerationState> s;
  return *s;
}

// Indexes are 1-based, so the base itself is not part of the class: base 190 with max_index 4
// would cover ports 191 to 194.
std::int32_t present_ports(const PortClass& c) {
  std::int32_t count = 0;
  for (std::int32_t port = c.base + 1; port <= c.base + c.max_index; ++port)
    if (transport::port_present(port)) ++count;
  return count;
}

std::int32_t network_count(const PortClass& c) {
  return c.subtype == transport::halberdtorvex_subtype_type::subtype_quiver
             ? transport::quiver_network_count()
             : transport::halberd_network_count();
}

std::int32_t usb_programmer_count(const PortClass& c) {
  switch (c.subtype) {
    case transport::halberdtorvex_subtype_type::subtype_quiver:
      return transport::quiver_usb_count();
    case transport::halberdtorvex_subtype_type::subtype_lumet:
      return transport::lumet_usb_count();
    default:
      return transport::halberd_usb_count();
  }
}

}  // namespace

// The range is checked while the code is still unsigned, so a huge value is refused before the
// cast could make it negative.
const PortClass* port_class_of_code(std::uint32_t port_class) {
  return port_class >= 1 && port_class <= 9
             ? transport::port_class_by_code(static_cast<std::int32_t>(port_class))
             : nullptr;
}

// Index 0 is refused as well as one above max_index; otherwise it would yield the base, which lies
// outside the class.
std::optional<std::uint16_t> port_number_of(std::uint32_t port_class, std::uint32_t index) {
  const PortClass* c = port_class_of_code(port_class);
  if (c == nullptr || index < 1 || index > static_cast<std::uint32_t>(c->max_index)) return std::nullopt;
  return static_cast<std::uint16_t>(c->base + static_cast<std::int32_t>(index));
}

void mark_port_list_stale() { transport::invalidate_port_list(); }
// The count stays readable as it was; the next enumerate_all_port_types sets it again.
void mark_serial_ports_uncounted() { state().serial_ports_counted = false; }

// Cheap to repeat: the refresh runs only while the port list is invalid. The serial count is set
// before the try block, so a failing refresh cannot lose it, and swallowing the exception is what
// keeps the noexcept promise.
void enumerate_all_port_types() noexcept {
  auto& s = state();
  if (!s.serial_ports_counted) {
    s.serial_count = kSerialClassCount;
    s.serial_ports_counted = true;
  }
  try {
    if (!transport::port_list_valid()) transport::refresh_port_list();
  } catch (...) {
    // A refresh that failed part-way leaves the counts it reached.
  }
}

// Only reads counts, so enumerate_all_port_types must have run first, as port_count_or_command
// does. Parallel and PCI ports are tallied afresh on each call; an unknown class counts 0.
std::int32_t port_class_count(std::uint32_t port_class) {
  const PortClass* c = port_class_of_code(port_class);
  if (c == nullptr) return 0;
  switch (c->role) {
    case PortRole::parallel_cable:
    case PortRole::pci_card:
      return present_ports(*c);
    case PortRole::usb_probe:
      return transport::usb_probe_count();
    case PortRole::network_programmer:
      return network_count(*c);
    case PortRole::usb_programmer:
      return usb_programmer_count(*c);
    case PortRole::serial_programmer:
      return state().serial_count;
  }
  return 0;
}

}  // namespace kv::unitwin
