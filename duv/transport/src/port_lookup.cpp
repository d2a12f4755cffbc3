// Finding a port again by the name stored with it.
#include <string>

#include "kv/kstring.h"
#include "kv/transport/port_table.h"

namespace kv::transport {
namespace {

using Kind = KVhardware_type;
using Subtype = halberdtorvex_subtype_type;

// Accepts one to three digits with a value up to 255: "007" passes, "256" and "" do not. The
// length limit also keeps the value below 1000, so it cannot overflow.
bool is_byte_number(std::string_view part) {
  if (part.empty() || part.size() > 3) return false;
  std::uint32_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value <= 255;
}

// Expects wanted already trimmed and in upper case. An entry without text never matches, so an
// empty wanted name finds nothing.
bool same_text(std::string_view entry_text, const std::string& wanted) {
  const std::string entry = upper_case(trim_string(entry_text));
  return !entry.empty() && entry == wanted;
}

struct KindAndSubtype {
  Kind kind;
  Subtype subtype;
};

// The settings store LPT1 to LPT5 only; the other parallel ports name no kind.
constexpr std::int32_t kStoredParallelPorts = 5;

// Turns a stored port number into the kind to search for. A number without a class, or a parallel
// port beyond the fifth, gives KVUnknown, which lets find_port_by_name match names across all
// kinds.
KindAndSubtype kind_of_stored_port(std::uint16_t port) {
  const PortClass* c = port_class_of(port);
  const bool stored =
      c != nullptr && (c->role != PortRole::parallel_cable || port - c->base <= kStoredParallelPorts);
  if (!stored) return {Kind::KVUnknown, Subtype::subtype_halberd_unknown};
  return {c->hardware_kind, c->subtype};
}

}  // namespace

bool is_valid_ip_text(std::string_view text) {
  std::size_t start = 0;
  for (int part = 0; part < 3; ++part) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos || !is_byte_number(text.substr(start, dot - start))) return false;
    start = dot + 1;
  }
  return is_byte_number(text.substr(start));
}

bool find_port_by_name(bool, bool add_typed_address, Kind kind, Subtype subtype, std::string_view name,
                       std::uint16_t& port) {
  if (!port_list_valid()) refresh_port_list();
  const bool network_kind = kind == Kind::KVHalberdTorvex && (subtype == Subtype::subtype_halberd_standard ||
                                                              subtype == Subtype::subtype_quiver);
  if (add_typed_address && network_kind && is_valid_ip_text(name)) {
    add_user_specified_ports(name);
    fill_network_port_names();
  }
  const std::string wanted = upper_case(trim_string(name));
  for (std::int32_t n = 1; n <= kPortCount; ++n) {
    if (!port_present(n)) continue;
    const portinformationtype& e = port_entry(n);
    const bool kind_match =
        e.hardware_kind == kind && (e.subtype == subtype || kind != Kind::KVHalberdTorvex);
    const bool any_match = kind_match || kind == Kind::KVUnknown;
    if ((any_match && same_text(e.unique_name.view(), wanted)) ||
        (kind_match && same_text(e.generic_name.view(), wanted)) ||
        (any_match && same_text(e.address_name.view(), wanted))) {
      port = static_cast<std::uint16_t>(n);
      return true;
    }
  }
  return false;
}

// The port argument works both ways: the stored number going in supplies the kind, and the number
// found comes out. If nothing matches, it keeps the stored number.
bool resolve_port_number(bool keep, bool add_typed_address, std::string_view name, std::uint16_t& port) {
  const KindAndSubtype k = kind_of_stored_port(port);
  return find_port_by_name(keep, add_typed_address, k.kind, k.subtype, name, port);
}

}  // namespace kv::transport
