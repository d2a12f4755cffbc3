// What this library's port unit adds to the shared port layer: the port list
// as text for the host, the USB probe's driver by its number, the
// programmer's model name from its identity text and a 16-bit bit reversal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/short_str.h"
#include "kv/transport/usb_probe_io.h"

namespace kv::prog {

// One line per name of each present probe port: interface, "PORT=" name
// and description; a port's further names end in "[DUPLICATE]".
std::vector<std::string> build_port_list_text();
// The "INTERFACE=" parameter of a port's lines in that list; empty for a
// port the list leaves out (parallel, PCI and serial ports, class bases).
std::string_view port_list_interface(std::int32_t port);
// Probe n counted from 1: FTDI probes first, then the USB device list, then
// the probe-firmware library's; Usbtethra_none past the last.
transport::usbtethra_type_type usb_probe_driver_kind(std::int32_t n);
ShortStr255 model_name_from_identity(std::string_view identity);

enum class NetworkPortList : std::uint8_t { programmers, trace_probes };
// The port of the network entry named `name` (trimmed, exact case; the last
// match wins). When none matches and `add` is set, a non-empty name is
// added as a user-specified entry and looked up again. `port` keeps its
// value when nothing is found.
void find_network_port(std::string_view name, std::uint16_t& port, bool add, NetworkPortList list);
std::uint16_t reverse_bits16(std::uint16_t word);

}  // namespace kv::prog
