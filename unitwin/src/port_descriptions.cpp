// Long and short port texts by the range a port number lies in.
#include <string>

#include "kv/kstring.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/unitwin/port_descriptions.h"
#include "kv/unitwin/port_enumeration.h"
#include "kv/unitwin/probe_profile.h"
#include "kv/usb/usb_enumeration.h"

using kv::transport::PortClass;
using kv::transport::PortRole;
using Subtype = kv::transport::halberdtorvex_subtype_type;

namespace kv::unitwin {
namespace {

std::string num(std::int64_t n) { return std::to_string(n); }

std::string invalid(std::int32_t port) { return "Port" + num(port) + " is Invalid."; }

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Any subtype other than quiver or lumet falls to the halberd tables; usb_class_name splits the
// subtypes the same way, so name and table agree.
const usb::UsbDeviceTableSet& usb_table(const PortClass& c) {
  const usb::UsbDeviceTables& tables = usb::usb_device_tables();
  switch (c.subtype) {
    case Subtype::subtype_quiver:
      return tables.quiver;
    case Subtype::subtype_lumet:
      return tables.lumet;
    default:
      return tables.halberd;
  }
}

std::string_view usb_class_name(const PortClass& c) {
  switch (c.subtype) {
    case Subtype::subtype_quiver:
      return kTraceProbeName;
    case Subtype::subtype_lumet:
      return kOnBoardName;
    default:
      return kProgrammerName;
  }
}

// Entry i of a USB programmer class's table, or an empty one.
std::size_t table_slot(std::int32_t i) {
  // Keeps every lookup inside the table: i = 0, a negative i or one past kMaxUsbDevices all land
  // on slot 0.
  return i >= 1 && i <= usb::kMaxUsbDevices ? static_cast<std::size_t>(i) : 0;
}

// Returns a view of a literal, so the result outlives the device text it was derived from.
std::string open_mark(std::string_view device_text) {
  return contains(device_text, "[Open]") ? " [Currently Open]" : "";
}

// Here and in the helpers below, i is the 1-based index within the class and p the port entry's
// base address, which for USB and network ports must be above 0 to count as detected.
std::string usb_probe_text(std::int32_t port, std::int32_t i, std::int32_t p) {
  if (p <= 0) return "USB" + num(i) + " : Not Detected.";
  const std::string text = "USB" + num(i) + " : " + transport::get_usb_probe_description(i).str() + " (" +
                           describe_port_short(port).str() + ")" +
                           open_mark(transport::get_usb_probe_info(i, 99).view());
  // The marker is the one that probe_profile.cpp keeps across profile changes, not necessarily one
  // set by the current profile.
  return rewrite_usb_probe_text(text, xkp_marker());
}

// The table's description is searched only for the open mark; the visible text is the class name
// plus the short text, which comes from the names table.
std::string usb_programmer_text(const PortClass& c, std::int32_t port, std::int32_t i, std::int32_t p) {
  if (p <= 0) return "USB" + num(i) + " : Not Detected.";
  const std::string identity = usb_table(c).descriptions[table_slot(i)].str();
  return "USB" + num(i) + " : " + std::string(usb_class_name(c)) + " (" + describe_port_short(port).str() +
         ")" + open_mark(identity);
}

std::string network_text(const PortClass& c, std::int32_t i, std::int32_t p) {
  if (p <= 0) return "Ethernet Device : Not Detected.";
  const transport::TParadrvEthernetDevice& device = transport::network_device_of(c, i);
  return trim_string(device.address) + "  :  " + trim_string(device.device_name);
}

// The detail is dropped for an absent port, so an empty address never appears in brackets.
std::string present_or_not(std::string head, bool present, std::string_view detail) {
  return present ? head + std::string(detail) : head + " (Not Detected)";
}

// The address text is built through describe_port_short, which never calls back into the long
// form, so the two cannot recurse. Only the parallel and PCI cases use it.
std::string long_text(const PortClass& c, std::int32_t port, std::int32_t i, std::int32_t p) {
  const std::string address = " (Address " + describe_port_short(port).str() + ")";
  switch (c.role) {
    case PortRole::parallel_cable:
      return present_or_not("LPT" + num(port) + " : Parallel Port " + num(port), p != 0, address);
    case PortRole::pci_card:
      return present_or_not("PCI" + num(i) + " : BDM Skerrit Card " + num(i), p != 0, address);
    case PortRole::usb_probe:
      return usb_probe_text(port, i, p);
    case PortRole::network_programmer:
      return network_text(c, i, p);
    case PortRole::usb_programmer:
      return usb_programmer_text(c, port, i, p);
    case PortRole::serial_programmer:
      // Device names count from 0 and the readable number from 1: port 191 gives "ttyS0 : Serial
      // Port 1", and short_text calls the same port COM1.
      return present_or_not("ttyS" + num(port - 191) + " : Serial Port " + num(port - 190), p != 0, "");
  }
  return invalid(port);
}

// Parallel, PCI and serial ports count as present for any nonzero p, while the USB and network
// roles need p above 0, so a negative p hides only the latter. An absent port gives an empty text.
std::string short_text(const PortClass& c, std::int32_t port, std::int32_t i, std::int32_t p) {
  switch (c.role) {
    case PortRole::parallel_cable:
      return p != 0 ? hex_word(static_cast<std::uint16_t>(p)).str() : "";
    case PortRole::pci_card:
      return p != 0 ? hex_long(static_cast<std::uint32_t>(p)).str() : "";
    case PortRole::usb_probe:
      return p > 0 ? transport::get_usb_probe_serial(i).str() : "";
    case PortRole::network_programmer:
      return p > 0 ? trim_string(transport::network_device_of(c, i).address) : "";
    case PortRole::usb_programmer:
      return p > 0 ? usb_table(c).names[table_slot(i)].str() : "";
    case PortRole::serial_programmer:
      return p != 0 ? "COM" + num(port - 190) : "";
  }
  return "";
}

// The number a (class, index) pair forms in the descriptors: 8 bits wide.
std::int32_t described_number(const PortClass& c, std::uint32_t index) {
  // With a base of 190, index 70 sums to 260 and is reported as 4. Adding unsigned keeps a huge
  // index well defined: it wraps instead of overflowing.
  return static_cast<std::int32_t>((index + static_cast<std::uint32_t>(c.base)) % 256);
}

}  // namespace

// Subtracting the class base turns the port number into the 1-based index the text helpers expect.
// A number in no class still gets a text, the "is Invalid" one.
ShortStr255 describe_port(std::int32_t port) {
  const PortClass* c = transport::port_class_of(port);
  if (c == nullptr) return ShortStr255(invalid(port));
  return ShortStr255(long_text(*c, port, port - c->base, transport::port_entry(port).base_address));
}

// Unlike the long form, a number in no class yields an empty text here, the same answer as an
// absent port.
ShortStr255 describe_port_short(std::int32_t port) {
  const PortClass* c = transport::port_class_of(port);
  if (c == nullptr) return ShortStr255();
  return ShortStr255(short_text(*c, port, port - c->base, transport::port_entry(port).base_address));
}

// Two failures are told apart: an unknown class gives an empty text, while a known class with an
// index out of range gives the "is Invalid" text with the 8-bit number.
ShortStr255 describe_class_port(std::uint32_t port_class, std::uint32_t index) {
  const PortClass* c = port_class_of_code(port_class);
  if (c == nullptr) return ShortStr255();
  const std::optional<std::uint16_t> port = port_number_of(port_class, index);
  return port ? describe_port(*port) : ShortStr255(invalid(described_number(*c, index)));
}

// An unknown class and an index out of range both give an empty text.
ShortStr255 describe_class_port_short(std::uint32_t port_class, std::uint32_t index) {
  const std::optional<std::uint16_t> port = port_number_of(port_class, index);
  return port ? describe_port_short(*port) : ShortStr255();
}

}  // namespace kv::unitwin
