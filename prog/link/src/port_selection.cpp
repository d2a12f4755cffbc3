/*
 * Finds network ports by address text, tells which driver serves a USB probe, and supplies a model
 * name lookup and a bit reversal. The network search turns an index in one of two device lists
 * into a port number; a name it misses can be added to the port list and is then searched for once
 * more.
 */
#include <array>

#include "kv/kstring.h"
#include "kv/prog/link/port_selection.h"
#include "kv/transport/port_names.h"
#include "kv/transport/port_table.h"

namespace kv::prog {
namespace {

// Entry n is n with its eight bits mirrored: 0x01 gives 0x80 and 0x13 gives 0xC8.
constexpr std::array<std::uint8_t, 256> make_reversed_bytes() {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (n & (1u << bit)) reversed |= 0x80u >> bit;
    table[n] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}
constexpr auto kReversedBytes = make_reversed_bytes();

bool search_network_list(const std::string& name, std::uint16_t& port, NetworkPortList list) {
  const bool trace = list == NetworkPortList::trace_probes;
  const std::int32_t count = trace ? transport::quiver_network_count() : transport::halberd_network_count();
  bool found = false;
  // The loop runs on after a match, so the last of several devices with the same address wins.
  // Index 3 is port 123 among the trace probes and port 43 in the other list.
  for (std::int32_t i = 1; i <= count; ++i) {
    const auto& device = trace ? transport::quiver_network_device(i) : transport::halberd_network_device(i);
    if (trim_string(device.address.view()) != name) continue;
    port = static_cast<std::uint16_t>((trace ? 120 : 40) + i);
    found = true;
  }
  return found;
}

}  // namespace

// When nothing matches, port keeps the value it came in with, so the caller has to preset it to
// notice a miss.
void find_network_port(std::string_view name, std::uint16_t& port, bool add, NetworkPortList list) {
  if (!transport::port_list_valid()) transport::refresh_port_list();
  const std::string wanted = trim_string(name);
  if (search_network_list(wanted, port, list) || wanted.empty() || !add) return;
  transport::add_user_specified_ports(wanted);
  search_network_list(wanted, port, list);
}

// Probes count from 1 through three groups in a row. With 2 FTDI and 3 listed probes, 1 and 2 are
// FTDI, 3 to 5 are WD, and the rest up to the total are PIRREL.
transport::usbtethra_type_type usb_probe_driver_kind(std::int32_t n) {
  using transport::usbtethra_type_type;
  if (n > transport::usb_probe_count()) return usbtethra_type_type::Usbtethra_none;
  const std::int32_t ftdi = transport::usb_probe_ftdi_count();
  if (n <= ftdi) return usbtethra_type_type::UsbTethra_FTDI;
  if (n <= ftdi + transport::usb_probe_list_count()) return usbtethra_type_type::Usbtethra_WD;
  return usbtethra_type_type::Usbtethra_PIRREL;
}

ShortStr255 model_name_from_identity(std::string_view identity) {
  return transport::halberd_model_name(transport::halberd_subtype_code_of(identity));
}

std::uint16_t reverse_bits16(std::uint16_t word) {
  // Mirroring each byte and swapping the two reverses the whole word: 0x0001 gives 0x8000.
  return static_cast<std::uint16_t>(kReversedBytes[word & 0xFF] << 8 | kReversedBytes[word >> 8]);
}

}  // namespace kv::prog
