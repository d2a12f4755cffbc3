/*
 * Builds the text lines that offer programmer and probe ports for selection, each with an
 * interface setting, a port setting and a description. Ports are walked in number order, and one
 * without an interface text or a base address is left out. Each usable name of a port gives a line
 * of its own, so a port can appear up to three times.
 */
#include <array>

#include "kv/kstring.h"
#include "kv/prog/link/port_selection.h"
#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"

namespace kv::prog {
namespace {

constexpr std::int32_t kLastPort = 229;
constexpr std::size_t kInterfaceWidth = 25;
constexpr std::size_t kParameterWidth = 30;

// Text at or over the width is returned whole, so a long name pushes the later columns right
// instead of losing characters.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A name with a space is quoted together with its keyword: My Probe becomes "PORT=My Probe", while
// USB1 stays PORT=USB1.
std::string port_parameter(const std::string& name) {
  std::string parameter = "PORT=" + name;
  return name.find(' ') == std::string::npos ? parameter : "\"" + parameter + "\"";
}

void add_port_lines(std::vector<std::string>& lines, std::int32_t port, std::string_view interface) {
  const transport::portinformationtype& entry = transport::port_entry(port);
  const std::array<std::string_view, 3> names{entry.unique_name.view(), entry.address_name.view(),
                                              entry.generic_name.view()};
  // Empty until a line has been written, so the first usable name is the plain entry and later
  // names of the same port are marked, even when an earlier name was skipped.
  std::string mark;
  for (const std::string_view raw : names) {
    const std::string name = trim_string(raw);
    if (name.empty() || raw.find(transport::kUserSpecifiedName) != std::string_view::npos) continue;
    lines.push_back(
        padded(std::string(interface), kInterfaceWidth) + padded(port_parameter(name), kParameterWidth) +
        "; " + transport::get_port_description(port).str() + "[PortNum=" + std::to_string(port) + "]" + mark);
    mark = "[DUPLICATE]";
  }
}

}  // namespace

// An empty result keeps the port out of the list. The views refer to string literals, so they stay
// valid after the call.
std::string_view port_list_interface(std::int32_t port) {
  using transport::halberdtorvex_subtype_type;
  using transport::PortRole;
  const transport::PortClass* c = transport::port_class_of(port);
  if (c == nullptr) return {};
  if (c->role == PortRole::usb_probe) return "INTERFACE=USBTETHRA";
  if (c->role != PortRole::network_programmer && c->role != PortRole::usb_programmer) return {};
  switch (c->subtype) {
    case halberdtorvex_subtype_type::subtype_quiver:
      return "INTERFACE=QUIVER";
    case halberdtorvex_subtype_type::subtype_lumet:
      return "INTERFACE=LUMET";
    default:
      return "INTERFACE=HALBERD";
  }
}

std::vector<std::string> build_port_list_text() {
  if (!transport::port_list_valid()) transport::refresh_port_list();
  std::vector<std::string> lines;
  for (std::int32_t port = 1; port <= kLastPort; ++port) {
    const std::string_view interface = port_list_interface(port);
    if (!interface.empty() && transport::port_entry(port).base_address != 0)
      add_port_lines(lines, port, interface);
  }
  return lines;
}

}  // namespace kv::prog
