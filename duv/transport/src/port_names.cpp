// Port numbers turned into stored names, descriptions and address texts.
#include "kv/transport/port_names.h"

#include <array>
#include <string>

#include "kv/kstring.h"
#include "kv/transport/port_table.h"
#include "kv/transport/usb_probe_io.h"
#include "kv/usb/usb_enumeration.h"

namespace kv {
namespace {

std::string num(std::int32_t n) { return std::to_string(n); }

bool is_class_base(std::int32_t port) { return port_class_of(port) == nullptr; }

const char* line_name(std::int32_t port) {
  if (port <= 119) return "Halberd";
  if (port <= 179) return "Quiver";
  return "Lumet";
}

ShortStr50 usb_sap_serial(std::int32_t port, std::int32_t i) {
  const auto& tables = usb::usb_device_tables();
  const usb::UsbDeviceTableSet& set = port <= 119   ? tables.halberd
                                      : port <= 179 ? tables.quiver
                                                    : tables.lumet;
  return i >= 1 && i <= set.count && i < static_cast<std::int32_t>(set.serials.size())
             ? set.serials[static_cast<std::size_t>(i)]
             : ShortStr50();
}

const TParadrvEthernetDevice& network_device(std::int32_t port, std::int32_t i) {
  return port <= 99 ? halberd_network_device(i) : quiver_network_device(i);
}

std::size_t find_ci(const std::string& text, std::string_view word, std::size_t from) {
  const std::size_t at = upper_case(text).find(upper_case(word), from);
  return at;
}

// From two characters after the first ':' up to `end`, replaced by `with`.
void replace_after_colon(std::string& text, std::size_t end, std::string_view with) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || end == std::string::npos) return;
  const std::size_t start = std::min(colon + 2, text.size());
  if (end < start) return;
  text.replace(start, end - start, with);
}

void erase_first(std::string& text, std::string_view what) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.erase(at, what.size());
}

std::string network_description(std::int32_t port, std::int32_t i) {
  const TParadrvEthernetDevice& device = network_device(port, i);
  const std::string name = trim_string(device.device_name);
  const std::string head = std::string(line_name(port)) + " on IP " + trim_string(device.address);
  if (upper_case(name).find("USER SPECIFIED") != std::string::npos) return head + " (User Specified)";
  return head + " (Name=" + name + ") (Autodetected)";
}

std::string described(std::int32_t port, std::int32_t i, bool present) {
  if (port <= 9) {
    const std::string head = "LPT" + num(port) + " : Parallel Port " + num(port);
    return present ? head + " (Address " +
                         hex_word(static_cast<std::uint16_t>(port_entry(port).base_address)).str() + ")"
                   : head + " (Not Detected)";
  }
  if (port <= 19) {
    const std::string head = "PCI" + num(i) + " : BDM Skerrit Card " + num(i);
    return present ? head + " (Address " +
                         hex_long(static_cast<std::uint32_t>(port_entry(port).base_address)).str() + ")"
                   : head + " (Not Detected)";
  }
  if (port <= 39) {
    if (!present) return "USB" + num(i) + " : Not Detected.";
    return clean_usb_probe_description(get_usb_probe_description(i).str() + " on USB" + num(i) +
                                       " (Name=" + port_address_text(port).str() + ") (Autodetected)")
        .str();
  }
  if ((port > 40 && port <= 99) || (port > 120 && port <= 159))
    return present ? network_description(port, i) : "Ethernet Device : Not Detected.";
  if (port <= 189) {
    if (!present) return "USB" + num(i) + " : Not Detected.";
    return std::string(line_name(port)) + " on USB" + num(i) + " (Name=" + port_address_text(port).str() +
           ") (Autodetected)";
  }
  const std::string head = "ttyS" + num(port - 191) + " : Serial Port " + num(i);
  return present ? head : head + " (Not Detected)";
}

}  // namespace

ShortStr255 get_port_name_string(std::int32_t port) {
  if (port < 1 || port > kPortCount || !port_present(port)) return ShortStr255();
  const portinformationtype& e = port_entry(port);
  for (std::string_view text : {e.unique_name.view(), e.address_name.view(), e.generic_name.view()}) {
    const std::string trimmed = trim_string(text);
    if (!trimmed.empty() && trimmed != kUserSpecifiedName) return ShortStr255(trimmed);
  }
  return ShortStr255();
}

ShortStr255 get_port_description(std::int32_t port) {
  if (port <= 0 || port > kPortCount || is_class_base(port))
    return ShortStr255("Port" + num(port) + " is Invalid.");
  return ShortStr255(described(port, port - port_class_of(port)->base, port_present(port)));
}

ShortStr255 format_port_address(std::int32_t port, std::int32_t base_address) {
  const PortClass* c = port_class_of(port);
  if (c == nullptr || base_address == 0) return ShortStr255();
  const std::int32_t i = port - c->base;
  if (port <= 9) return hex_word(static_cast<std::uint16_t>(base_address));
  if (port <= 19) return hex_long(static_cast<std::uint32_t>(base_address));
  if (base_address < 1) return ShortStr255();
  if (port <= 39) return get_usb_probe_serial(i);
  if (port <= 99 || (port > 120 && port <= 159))
    return ShortStr255(trim_string(network_device(port, i).address));
  if (port <= 189) return ShortStr255(usb_sap_serial(port, i));
  return ShortStr255("COM" + num(i));
}

ShortStr255 port_address_text(std::int32_t port) {
  if (port < 1 || port > kPortCount) return ShortStr255();
  return format_port_address(port, port_entry(port).base_address);
}

ShortStr255 clean_usb_probe_description(std::string_view description) {
  std::string text(description);
  erase_first(text, "USB-TH-12 REF : ");
  erase_first(text, "USB-TH-12 : ");
  if (text.find("DEMO") != std::string::npos) text += " *";
  if (text.find("QRV") != std::string::npos)
    replace_after_colon(text, find_ci(text, "REV", 0), "Tethra ARM ");
  if (const std::size_t fs = text.find("(FS)"); fs != std::string::npos)
    replace_after_colon(text, fs + 4, "Tethra Universal");
  if (text.find("FX") != std::string::npos)
    replace_after_colon(text, find_ci(text, "REV", 0), "Tethra Universal FX ");
  return ShortStr255(text);
}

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

std::int32_t halberd_subtype_code_of(std::string_view description) {
  constexpr std::string_view kPrefix = "Kelvane,";
  if (!description.starts_with(kPrefix)) return 99;
  const std::string_view rest = description.substr(kPrefix.size());
  const std::size_t comma = rest.find(',');
  std::int32_t code = 0;
  if (comma == std::string_view::npos || !str_to_long(trim_string(rest.substr(0, comma)), code)) return 255;
  return code;
}

}  // namespace kv
