// Port classes, the table's entries and the texts and kinds filled into them.
#include "kv/transport/port_table.h"

#include <string>

#include "kv/kstring.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unit_state.h"
#include "kv/usb/usb_enumeration.h"
#include "port_table_state.h"

namespace kv::transport {

namespace port_detail {
// The local static is built on first use, so callers in other source files do not depend on the
// order in which globals are initialised.
PortTableState& state() {
  static UnitState<PortTableState> s;
  return *s;
}

// Marks `count` ports from `first` on: 101 and 3 give ports 101, 102 and 103. A count of zero or
// less marks nothing, and numbers outside the table are skipped.
void mark_present(std::int32_t first, std::int32_t count) {
  for (std::int32_t port = first; port < first + count && port <= kPortCount; ++port) {
    if (port >= 1) state().table[static_cast<std::size_t>(port)].base_address = kPresentBaseAddress;
  }
}

// The device lists keep their old contents, but their accessors compare against these counts, so
// the old entries can no longer be reached.
void zero_counts() {
  auto& s = state();
  s.halberd_count = s.quiver_count = s.usb_probe_count = 0;
  s.halberd_usb_count = s.quiver_usb_count = s.lumet_usb_count = 0;
}
}  // namespace port_detail

using port_detail::state;
using Kind = KVhardware_type;
using Subtype = halberdtorvex_subtype_type;

namespace {

// Each row starts with the class code, the base and the highest index, so {3, 20, 19} covers ports
// 21 to 39. Rows are ordered by base, not by code, and their ranges must not overlap because the
// lookups return the first match. Bases also appear as plain numbers in the mark_present and
// add_to_list calls, so a changed base has to be changed there too.
constexpr std::array<PortClass, 9> kClasses{{
    {1, 0, 9, PortRole::parallel_cable, Kind::KVParallelBDMCable, Subtype::subtype_halberd_standard},
    {2, 10, 9, PortRole::pci_card, Kind::KVParallelBDMCable, Subtype::subtype_halberd_standard},
    {3, 20, 19, PortRole::usb_probe, Kind::KVUSBTethra, Subtype::subtype_halberd_standard},
    {6, 40, 59, PortRole::network_programmer, Kind::KVHalberdTorvex, Subtype::subtype_halberd_standard},
    {5, 100, 19, PortRole::usb_programmer, Kind::KVHalberdTorvex, Subtype::subtype_halberd_standard},
    {8, 120, 39, PortRole::network_programmer, Kind::KVHalberdTorvex, Subtype::subtype_quiver},
    {7, 160, 19, PortRole::usb_programmer, Kind::KVHalberdTorvex, Subtype::subtype_quiver},
    {9, 180, 9, PortRole::usb_programmer, Kind::KVHalberdTorvex, Subtype::subtype_lumet},
    {4, 190, 39, PortRole::serial_programmer, Kind::KVHalberdTorvex, Subtype::subtype_halberd_standard},
}};

// The entry as it stands, network ports undiscovered or not.
portinformationtype& entry(std::int32_t port) { return state().table[static_cast<std::size_t>(port)]; }

// Leaves base_address alone, so filling in the texts does not change whether the port counts as
// present.
void set_texts(std::int32_t port, std::string_view unique, std::string_view address, std::string_view generic,
               Kind kind, Subtype subtype) {
  portinformationtype& e = entry(port);
  e.unique_name.assign(unique);
  e.address_name.assign(address);
  e.generic_name.assign(generic);
  e.hardware_kind = kind;
  e.subtype = subtype;
}

std::string numbered(std::string_view word, std::int32_t n) { return std::string(word) + std::to_string(n); }

void fill_network_port(std::int32_t port, const PortClass& c, std::int32_t i) {
  const TParadrvEthernetDevice& device = network_device_of(c, i);
  const std::string name = trim_string(device.device_name);
  // The placeholder is stored as an empty unique name, so the address becomes the first usable
  // name of a user-specified device.
  set_texts(port, name == kUserSpecifiedName ? std::string() : name, trim_string(device.address),
            numbered("ETHERNET", i), c.hardware_kind, c.subtype);
}

// Works from the index within the class: port 43 has base 40, so its generic name is ETHERNET3. A
// number outside all classes gets empty texts and the unknown kind.
void fill_one(std::int32_t port) {
  const PortClass* c = port_class_of(port);
  if (c == nullptr) {
    set_texts(port, "", "", "", Kind::KVUnknown, Subtype::subtype_halberd_standard);
    return;
  }
  const std::int32_t i = port - c->base;
  switch (c->role) {
    case PortRole::parallel_cable:
      set_texts(port, numbered("LPT", i), "", "", c->hardware_kind, c->subtype);
      break;
    case PortRole::pci_card:
      set_texts(port, numbered("PCI", i), "", "", c->hardware_kind, c->subtype);
      break;
    // When the serial is empty, get_port_name_string falls back to the generic name, which is USB3
    // for port 23. The USB programmers below work the same way.
    case PortRole::usb_probe:
      set_texts(port, get_usb_probe_serial(i), "", numbered("USB", i), c->hardware_kind, c->subtype);
      break;
    case PortRole::network_programmer:
      fill_network_port(port, *c, i);
      break;
    case PortRole::usb_programmer:
      set_texts(port, usb_programmer_serial(*c, i), "", numbered("USB", i), c->hardware_kind, c->subtype);
      break;
    case PortRole::serial_programmer:
      set_texts(port, numbered("COM", i), "", numbered("ttyS", i), c->hardware_kind, c->subtype);
      break;
  }
}

// One shared constant entry lets port_entry return a reference even for a number outside the
// table.
const portinformationtype& absent_entry() {
  static const portinformationtype absent{};
  return absent;
}

// Expects an address that is already trimmed, because it is compared with the trimmed text of each
// stored one. A duplicate or a full list leaves everything unchanged.
void add_to_list(std::string_view address, TParadrvEthernetDevice* list, std::int32_t& count,
                 std::int32_t max, std::int32_t base) {
  for (std::int32_t n = 1; n <= count; ++n)
    if (trim_string(list[n].address) == address) return;
  if (count >= max) return;
  ++count;
  list[count] =
      TParadrvEthernetDevice{ShortStr<60>(address), ShortStr<120>(kUserSpecifiedName), kUserSpecifiedType};
  // The new list position gives the port number: with base 40 and two devices already listed, the
  // third becomes port 43. It is marked present here and flagged as virtual, since nothing has
  // detected it.
  state().virtual_port[static_cast<std::size_t>(base + count)] = true;
  entry(base + count).base_address = kPresentBaseAddress;
}

}  // namespace

// The base itself is excluded, so ports 10 and 20 have no class and give null.
const PortClass* port_class_of(std::int32_t port) {
  for (const PortClass& c : kClasses)
    if (port > c.base && port <= c.base + c.max_index) return &c;
  return nullptr;
}

bool is_network_port(std::int32_t port) {
  const PortClass* c = port_class_of(port);
  return c != nullptr && c->role == PortRole::network_programmer;
}

// Unlike port_class_of, this accepts the base too: 20 gives the USB probe class, and 0 the
// parallel one. Use it only where a base is a valid argument.
const PortClass* port_class_from_base(std::int32_t port) {
  for (const PortClass& c : kClasses)
    if (port >= c.base && port <= c.base + c.max_index) return &c;
  return nullptr;
}

// Any subtype but quiver reads the halberd list. An index outside the list gives a blank device
// rather than an error.
const TParadrvEthernetDevice& network_device_of(const PortClass& c, std::int32_t index) {
  return c.subtype == Subtype::subtype_quiver ? quiver_network_device(index) : halberd_network_device(index);
}

ShortStr50 usb_programmer_serial(const PortClass& c, std::int32_t index) {
  const auto& tables = usb::usb_device_tables();
  const usb::UsbDeviceTableSet& set = c.subtype == Subtype::subtype_quiver  ? tables.quiver
                                      : c.subtype == Subtype::subtype_lumet ? tables.lumet
                                                                            : tables.halberd;
  // The index is checked against both the reported count and the array size, because the count
  // alone does not prove that the slot exists. Otherwise the serial is empty.
  return index >= 1 && index <= set.count && index < static_cast<std::int32_t>(set.serials.size())
             ? set.serials[static_cast<std::size_t>(index)]
             : ShortStr50();
}

// Class codes are not positions in the table, so the rows have to be searched; an unknown code
// gives null.
const PortClass* port_class_by_code(std::int32_t class_code) {
  for (const PortClass& c : kClasses)
    if (c.class_code == class_code) return &c;
  return nullptr;
}

const portinformationtype& port_entry(std::int32_t port) {
  if (port < 1 || port > kPortCount) return absent_entry();
  if (is_network_port(port)) discover_network_ports();
  return entry(port);
}
bool port_present(std::int32_t port) { return port_entry(port).base_address != 0; }
bool portiskvvirtual(std::int32_t port) {
  if (port < 1 || port > kPortCount) return false;
  if (is_network_port(port)) discover_network_ports();
  return state().virtual_port[static_cast<std::size_t>(port)];
}

const TParadrvEthernetDevice& halberd_network_device(std::int32_t n) {
  static const TParadrvEthernetDevice none{};
  discover_network_ports();
  return n >= 1 && n <= state().halberd_count ? state().halberd[static_cast<std::size_t>(n)] : none;
}
const TParadrvEthernetDevice& quiver_network_device(std::int32_t n) {
  static const TParadrvEthernetDevice none{};
  discover_network_ports();
  return n >= 1 && n <= state().quiver_count ? state().quiver[static_cast<std::size_t>(n)] : none;
}
std::int32_t halberd_network_count() {
  discover_network_ports();
  return state().halberd_count;
}
std::int32_t quiver_network_count() {
  discover_network_ports();
  return state().quiver_count;
}
std::int32_t usb_probe_count() { return state().usb_probe_count; }
std::int32_t halberd_usb_count() { return state().halberd_usb_count; }
std::int32_t quiver_usb_count() { return state().quiver_usb_count; }
std::int32_t lumet_usb_count() { return state().lumet_usb_count; }
bool port_list_valid() { return state().valid; }
void invalidate_port_list() { state().valid = false; }

void clear_port_table() {
  state().table = {};
  state().virtual_port = {};
  state().network_pending = false;
}

void add_user_specified_ports(std::string_view address) {
  discover_network_ports();
  const std::string trimmed = trim_string(address);
  auto& s = state();
  add_to_list(trimmed, s.halberd.data(), s.halberd_count, kHalberdNetworkMax, 40);
  add_to_list(trimmed, s.quiver.data(), s.quiver_count, kQuiverNetworkMax, 120);
}

void fill_port_names() {
  for (std::int32_t port = 1; port <= kPortCount; ++port)
    if (entry(port).base_address != 0) fill_one(port);
}

void fill_network_port_names() {
  for (std::int32_t port = 1; port <= kPortCount; ++port)
    if (is_network_port(port) && entry(port).base_address != 0) fill_one(port);
}

// Only network ports are given an address text by fill_one, so a port of another class gives an
// empty result.
ShortStr255 get_user_specified_address(std::int32_t port) {
  return ShortStr255(port_entry(port).address_name.view());
}

// Class codes 1 and 2 cover ports 1 to 9 and 11 to 19, which fit the array; other ports are
// ignored. The address is held apart from the table, so clearing the table does not lose it.
void set_detected_parallel_port(std::int32_t port, std::int32_t base) {
  const PortClass* c = port_class_of(port);
  if (c != nullptr && c->class_code <= 2) state().parallel_bases[static_cast<std::size_t>(port)] = base;
}

std::int32_t stored_network_port_count() { return 0; }
ShortStr255 get_stored_network_port(std::int32_t) { return ShortStr255(); }

}  // namespace kv::transport
