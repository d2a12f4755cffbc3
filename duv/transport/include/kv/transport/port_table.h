// Port numbers, the process-wide port table and the network device lists.
//
// A port number is a class base plus a 1-based index inside the class.
// Class bases (0, 10, 20, 40, 100, 120, 160, 180, 190) and numbers outside
// every class are never present.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kv/packed.h"
#include "kv/short_str.h"

namespace kv::transport {

inline constexpr std::int32_t kPortCount = 229;
inline constexpr std::int32_t kPresentBaseAddress = 256;

enum class KVhardware_type : std::uint8_t {
  KVParallelBDMCable = 0,
  KVUSBTethra = 1,
  KVHalberdTorvex = 2,
  KVVemtorNotApplicable = 3,
  KVUnknown = 4,
};

enum class halberdtorvex_subtype_type : std::uint8_t {
  subtype_halberd_standard = 0,
  subtype_quiver = 1,
  subtype_lumet = 2,
  subtype_halberd_unknown = 3,
};

// Host-visible record (the port-description exports hand it out).
struct KV_PACKED portinformationtype {
  std::int32_t base_address;
  PackedShortStr<255> generic_name;
  KVhardware_type hardware_kind;
  halberdtorvex_subtype_type subtype;
  PackedShortStr<255> address_name;
  PackedShortStr<255> unique_name;
};
KV_CHECK_RECORD(portinformationtype, 4 + 256 + 1 + 1 + 256 + 256);
KV_CHECK_OFFSET(portinformationtype, generic_name, 4);
KV_CHECK_OFFSET(portinformationtype, hardware_kind, 260);
KV_CHECK_OFFSET(portinformationtype, subtype, 261);
KV_CHECK_OFFSET(portinformationtype, address_name, 262);
KV_CHECK_OFFSET(portinformationtype, unique_name, 518);

// What the ports of a class reach, and through which transport.
enum class PortRole : std::uint8_t {
  parallel_cable,      // a cable on a parallel port
  pci_card,            // a background-debug card on the PCI bus
  usb_probe,           // a USB probe: the probe byte protocol
  network_programmer,  // a programmer or trace probe on the network
  usb_programmer,      // a programmer, trace probe or on-board interface on USB
  serial_programmer,   // a programmer on a serial line
};

// One class of the port numbering. Every question about what a port number
// is (how to open it, what to call it, which settings it keeps) is answered
// from this table, never from number ranges of its own.
struct PortClass {
  std::int32_t class_code;  // the code hosts ask by (1..9)
  std::int32_t base;
  std::int32_t max_index;
  PortRole role;
  // What the table entries of the class say: the hardware kind and, for the
  // programmer line, which device of it.
  KVhardware_type hardware_kind;
  halberdtorvex_subtype_type subtype;
};
// The class of a port number (1..229 inside a class range, base excluded); nullptr otherwise.
const PortClass* port_class_of(std::int32_t port);
// A port of the two network classes (41..99, 121..159).
bool is_network_port(std::int32_t port);
// The class whose range base .. base + max_index holds `port`, a class base
// counting to its class (as stored settings and the connection assistant
// read one); nullptr outside 0..229.
const PortClass* port_class_from_base(std::int32_t port);
// The class by host code 1..9; nullptr otherwise.
const PortClass* port_class_by_code(std::int32_t class_code);

struct TParadrvEthernetDevice {
  ShortStr<60> address;
  ShortStr<120> device_name;
  std::int32_t device_type = 0;
};
inline constexpr std::int32_t kHalberdNetworkMax = 59;
inline constexpr std::int32_t kQuiverNetworkMax = 39;
inline constexpr std::string_view kUserSpecifiedName = "User Specified";
inline constexpr std::int32_t kUserSpecifiedType = 255;

// Entry `index` of the network list of a network class (programmers or trace probes).
const TParadrvEthernetDevice& network_device_of(const PortClass& c, std::int32_t index);
// The serial of USB device `index` of a USB programmer class, empty when there is none.
ShortStr50 usb_programmer_serial(const PortClass& c, std::int32_t index);

// Entry 1..229; any other number reads as an absent entry.
const portinformationtype& port_entry(std::int32_t port);
bool port_present(std::int32_t port);
bool portiskvvirtual(std::int32_t port);
// Entry n (1-based) of a network list.
const TParadrvEthernetDevice& halberd_network_device(std::int32_t n);
const TParadrvEthernetDevice& quiver_network_device(std::int32_t n);
std::int32_t halberd_network_count();
std::int32_t quiver_network_count();

std::int32_t usb_probe_count();
std::int32_t halberd_usb_count();
std::int32_t quiver_usb_count();
std::int32_t lumet_usb_count();
bool port_list_valid();
// Marks the table stale; the next user rebuilds it.
void invalidate_port_list();

// Rebuilds the table when it is not valid. The network discovery waits for
// answers, so the rebuild leaves it, and the network ports, to the first
// reader of a network port or list (port_entry, port_present, the network
// lists and counts, add_user_specified_ports), which runs
// discover_network_ports first.
void refresh_port_list();
// The network part of the last rebuild, when it is still due: the discovery,
// the network lists, the stored addresses, the network ports and their names.
void discover_network_ports();
void clear_port_table();
void count_usb_probes();
void add_user_specified_ports(std::string_view address);
void fill_port_names();
// The names of the network ports alone, after their lists changed.
void fill_network_port_names();
ShortStr255 get_user_specified_address(std::int32_t port);
bool is_valid_ip_text(std::string_view text);
bool find_port_by_name(bool keep, bool add_typed_address, KVhardware_type kind,
                       halberdtorvex_subtype_type subtype, std::string_view name, std::uint16_t& port);
bool resolve_port_number(bool keep, bool add_typed_address, std::string_view name, std::uint16_t& port);
std::int32_t stored_network_port_count();
ShortStr255 get_stored_network_port(std::int32_t n);

// I/O bases of detected parallel ports 1..9 and cards 11..19 (this build's
// platform detects none); a rebuild marks a port with a non-zero base present.
void set_detected_parallel_port(std::int32_t port, std::int32_t base);

}  // namespace kv::transport
