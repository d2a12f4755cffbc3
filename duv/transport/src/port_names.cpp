// Port numbers turned into stored names, descriptions and address texts.
#include "kv/transport/port_names.h"

#include <array>
#include <string>

#include "kv/kstring.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/usb_enumeration.h"

namespace kv::transport {
namespace {

// Lets the number join a std::string with +, since adding an integer to one directly would not
// build the text.
std::string num(std::int32_t n) { return std::to_string(n); }

// Any subtype other than quiver and lumet reads as "Halberd", so the caller gets a usable label
// for each class.
const char* line_name(const PortClass& c) {
  switch (c.subtype) {
    case halberdtorvex_subtype_type::subtype_quiver:
      return "Quiver";
    case halberdtorvex_subtype_type::subtype_lumet:
      return "Lumet";
    default:
      return "Halberd";
  }
}

// Both sides are upper-cased, so "Rev" matches "REV". The offset is applied to the original text,
// which holds as long as upper_case keeps the length. A missing word gives npos, and
// replace_after_colon then does nothing.
std::size_t find_ci(const std::string& text, std::string_view word, std::size_t from) {
  const std::size_t at = upper_case(text).find(upper_case(word), from);
  return at;
}

// From two characters after the first ':' up to `end`, replaced by `with`.
void replace_after_colon(std::string& text, std::size_t end, std::string_view with) {
  // With "USB : Old Rev C", an `end` of 10 (the R) and "Tethra ARM ", the colon is at 4 and start
  // is 6, so "Old " goes and the result is "USB : Tethra ARM Rev C".
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || end == std::string::npos) return;
  // The clamp matters when the colon is the last character: colon + 2 would then lie past the end
  // and replace would throw.
  const std::size_t start = std::min(colon + 2, text.size());
  // When `end` lies before the start, the unsigned subtraction below would wrap and remove the
  // rest of the text.
  if (end < start) return;
  text.replace(start, end - start, with);
}

void erase_first(std::string& text, std::string_view what) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.erase(at, what.size());
}

// A device entered by address carries a placeholder name, so it is described by its address alone.
// The name test ignores case.
std::string network_description(const PortClass& c, std::int32_t i) {
  const TParadrvEthernetDevice& device = network_device_of(c, i);
  const std::string name = trim_string(device.device_name);
  const std::string head = std::string(line_name(c)) + " on IP " + trim_string(device.address);
  if (upper_case(name).find("USER SPECIFIED") != std::string::npos) return head + " (User Specified)";
  return head + " (Name=" + name + ") (Autodetected)";
}

// `port` is the number in the whole table and `i` the position within the class: port 103 has base
// 100, so it is shown as USB3. The parallel class has base 0, which is why its texts can use
// `port` for both.
std::string described(std::int32_t port, const PortClass& c, std::int32_t i, bool present) {
  switch (c.role) {
    case PortRole::parallel_cable: {
      const std::string head = "LPT" + num(port) + " : Parallel Port " + num(port);
      // Parallel port addresses are shown as 16 bits and card addresses, further down, as 32.
      return present ? head + " (Address " +
                           hex_word(static_cast<std::uint16_t>(port_entry(port).base_address)).str() + ")"
                     : head + " (Not Detected)";
    }
    case PortRole::pci_card: {
      const std::string head = "PCI" + num(i) + " : BDM Skerrit Card " + num(i);
      return present ? head + " (Address " +
                           hex_long(static_cast<std::uint32_t>(port_entry(port).base_address)).str() + ")"
                     : head + " (Not Detected)";
    }
    case PortRole::usb_probe:
      if (!present) return "USB" + num(i) + " : Not Detected.";
      // The cleaning runs on the finished line rather than on the bare description, so the " *" it
      // adds for a demo probe ends up after "(Autodetected)".
      return clean_usb_probe_description(get_usb_probe_description(i).str() + " on USB" + num(i) +
                                         " (Name=" + port_address_text(port).str() + ") (Autodetected)")
          .str();
    case PortRole::network_programmer:
      return present ? network_description(c, i) : "Ethernet Device : Not Detected.";
    case PortRole::usb_programmer:
      if (!present) return "USB" + num(i) + " : Not Detected.";
      return std::string(line_name(c)) + " on USB" + num(i) + " (Name=" + port_address_text(port).str() +
             ") (Autodetected)";
    // The text is built after the switch, which also gives the function a result on every path.
    // Port 191 has index 1 and reads "ttyS0 : Serial Port 1".
    case PortRole::serial_programmer:
      break;
  }
  // The device name counts from 0, the port from 1.
  const std::string head = "ttyS" + num(i - 1) + " : Serial Port " + num(i);
  return present ? head : head + " (Not Detected)";
}

}  // namespace

// Takes the first usable text in the order unique, address, generic. The user-specified
// placeholder is passed over, so such a device shows its address instead. Out-of-range and absent
// ports give an empty name.
ShortStr255 get_port_name_string(std::int32_t port) {
  if (port < 1 || port > kPortCount || !port_present(port)) return ShortStr255();
  const portinformationtype& e = port_entry(port);
  for (std::string_view text : {e.unique_name.view(), e.address_name.view(), e.generic_name.view()}) {
    const std::string trimmed = trim_string(text);
    if (!trimmed.empty() && trimmed != kUserSpecifiedName) return ShortStr255(trimmed);
  }
  return ShortStr255();
}

// The numbers between classes, such as 10, 20 and 40, belong to none and come back as "Port10 is
// Invalid." and so on. An absent port of a known class still gets a text saying it was not
// detected.
ShortStr255 get_port_description(std::int32_t port) {
  const PortClass* c = port_class_of(port);
  if (c == nullptr) return ShortStr255("Port" + num(port) + " is Invalid.");
  return ShortStr255(described(port, *c, port - c->base, port_present(port)));
}

// The base address comes from the caller, not from the table. For parallel ports and cards it is
// the address to print. For the other roles it only says that the port exists, and the text comes
// from the serial, the network address or the port index.
ShortStr255 format_port_address(std::int32_t port, std::int32_t base_address) {
  const PortClass* c = port_class_of(port);
  if (c == nullptr || base_address == 0) return ShortStr255();
  const std::int32_t i = port - c->base;
  if (c->role == PortRole::parallel_cable) return hex_word(static_cast<std::uint16_t>(base_address));
  if (c->role == PortRole::pci_card) return hex_long(static_cast<std::uint32_t>(base_address));
  // Must stay below the two address roles: a card address with its top bit set is negative as a
  // signed number and still has to be printed.
  if (base_address < 1) return ShortStr255();
  switch (c->role) {
    case PortRole::usb_probe:
      return get_usb_probe_serial(i);
    case PortRole::network_programmer:
      return ShortStr255(trim_string(network_device_of(*c, i).address));
    case PortRole::usb_programmer:
      return ShortStr255(usb_programmer_serial(*c, i));
    default:
      return ShortStr255("COM" + num(i));
  }
}

ShortStr255 port_address_text(std::int32_t port) {
  if (port < 1 || port > kPortCount) return ShortStr255();
  return format_port_address(port, port_entry(port).base_address);
}

// The two prefixes contain a colon of their own, so they have to go first; otherwise
// replace_after_colon would cut at the wrong one. Texts with none of the marks pass through
// unchanged.
ShortStr255 clean_usb_probe_description(std::string_view description) {
  std::string text(description);
  erase_first(text, "USB-TH-12 REF : ");
  erase_first(text, "USB-TH-12 : ");
  if (text.find("DEMO") != std::string::npos) text += " *";
  if (text.find("QRV") != std::string::npos)
    replace_after_colon(text, find_ci(text, "REV", 0), "Tethra ARM ");
  // Adding 4, the length of "(FS)", makes the mark itself part of what is replaced: "A : Old (FS)
  // x" becomes "A : Tethra Universal x".
  if (const std::size_t fs = text.find("(FS)"); fs != std::string::npos)
    replace_after_colon(text, fs + 4, "Tethra Universal");
  if (text.find("FX") != std::string::npos)
    replace_after_colon(text, find_ci(text, "REV", 0), "Tethra Universal FX ");
  return ShortStr255(text);
}

// Unlisted codes, among them the 99 and 255 that halberd_subtype_code_of can return, give the same
// name as code 0.
ShortStr255 halberd_model_name(std::int32_t subtype_code) {
  switch (subtype_code) {
    case 0:
      return "Halberd";
    case 1:
      return "Halberd Pro";
    case 10:
      return "Halberd Lite";
    case 11:
      return "Halberd-11";
    case 12:
      return "Halberd-12";
    case 13:
      return "Halberd-13";
    case 14:
      return "Halberd-14";
    case 15:
      return "Halberd-15";
    case 16:
      return "Halberd-16";
    default:
      return "Halberd";
  }
}

// Reads the number between the prefix and the next comma: "Kelvane,10,x" gives 10, which
// halberd_model_name turns into "Halberd Lite". A text without the prefix gives 99; one with the
// prefix but no second comma or no readable number gives 255.
std::int32_t halberd_subtype_code_of(std::string_view description) {
  constexpr std::string_view kPrefix = "Kelvane,";
  if (!description.starts_with(kPrefix)) return 99;
  const std::string_view rest = description.substr(kPrefix.size());
  const std::size_t comma = rest.find(',');
  std::int32_t code = 0;
  if (comma == std::string_view::npos || !str_to_long(trim_string(rest.substr(0, comma)), code)) return 255;
  return code;
}

}  // namespace kv::transport
