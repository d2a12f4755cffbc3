// Display texts of addresses in reply bytes.
#include <cstdio>
#include <string>

#include "kv/sap/sap_commands.h"

namespace kv::sap {

ShortStr255 ip_address_to_string(std::string_view address) {
  std::string text;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i != 0) text += '.';
    text += std::to_string(i < address.size() ? static_cast<std::uint8_t>(address[i]) : 0);
  }
  return ShortStr255(text);
}

ShortStr255 mac_address_to_string(std::span<const std::uint8_t, 6> mac) {
  // Seventeen characters and the closing 0.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  return ShortStr255(text);
}

}  // namespace kv::sap
