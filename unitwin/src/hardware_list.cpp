// Lines of the form
//   INTERFACE=<kind> PORT=<name> ; <long description>[PortNum=<n>]
// with the keyword padded to 25 and the name item to 30 characters; a
// second or third name of the same port ends with "[DUPLICATE]".
#include "kv/unitwin/hardware_list.h"

#include <array>
#include <string_view>
#include <vector>

#include "kv/kstring.h"
#include "kv/transport/port_table.h"
#include "kv/unit_state.h"
#include "kv/unitwin/port_descriptions.h"

using kv::transport::PortClass;
using kv::transport::PortRole;
using Subtype = kv::transport::halberdtorvex_subtype_type;

namespace kv::unitwin {
namespace {

struct HardwareListState {
  std::vector<std::string> lines;
};

HardwareListState& state() {
  static UnitState<HardwareListState> s;
  return *s;
}

// The keyword of the ports that are listed at all.
std::string_view interface_keyword(std::int32_t port) {
  // An empty keyword, for a number in no class or a role not listed here, makes
  // rebuild_hardware_list skip the port.
  const PortClass* c = transport::port_class_of(port);
  if (c == nullptr) return {};
  switch (c->role) {
    case PortRole::usb_probe:
      return "INTERFACE=USBTETHRA";
    case PortRole::network_programmer:
    case PortRole::usb_programmer:
      if (c->subtype == Subtype::subtype_quiver) return "INTERFACE=QUIVER";
      if (c->subtype == Subtype::subtype_lumet) return "INTERFACE=LUMET";
      return "INTERFACE=HALBERD";
    default:
      return {};
  }
}

// The quotes go around the whole item, not just the name: a name of A B gives "PORT=A B" with
// PORT= inside them.
std::string port_item(const std::string& name) {
  const std::string item = "PORT=" + name;
  return item.find(' ') != std::string::npos ? '"' + item + '"' : item;
}

// Writes up to three lines for one port, trying the unique, address and generic names in that
// order. They share one tail, so the port is described once.
void add_port_lines(std::int32_t port, std::string_view keyword, std::vector<std::string>& lines) {
  const transport::portinformationtype& entry = transport::port_entry(port);
  const std::array<std::string_view, 3> names{entry.unique_name.view(), entry.address_name.view(),
                                              entry.generic_name.view()};
  const std::string tail = "; " + describe_port(port).str() + "[PortNum=" + std::to_string(port) + "]";
  bool first = true;
  for (std::string_view text : names) {
    const std::string name = trim_string(text);
    // A skipped name leaves first set, so the first name actually listed goes unmarked even when
    // the unique name is blank.
    if (name.empty() || name.find(transport::kUserSpecifiedName) != std::string::npos) continue;
    lines.push_back(pad_right(keyword, 25).str() + pad_right(port_item(name), 30).str() + tail +
                    (first ? "" : "[DUPLICATE]"));
    first = false;
  }
}

}  // namespace

// The result counts lines, not ports: a port with three usable names adds three. The new list is
// built locally and moved in at the end, so an exception on the way leaves the previous list
// intact.
std::int32_t rebuild_hardware_list() {
  std::vector<std::string> lines;
  for (std::int32_t port = 1; port <= transport::kPortCount; ++port) {
    const std::string_view keyword = interface_keyword(port);
    if (!keyword.empty() && transport::port_present(port)) add_port_lines(port, keyword, lines);
  }
  state().lines = std::move(lines);
  return static_cast<std::int32_t>(state().lines.size());
}

// The index is 0-based over the last rebuilt list and the line is returned as a copy; before the
// first rebuild every index gives nullopt.
std::optional<std::string> hardware_line(std::uint32_t index) {
  const auto& lines = state().lines;
  if (index >= lines.size()) return std::nullopt;
  return lines[index];
}

}  // namespace kv::unitwin
