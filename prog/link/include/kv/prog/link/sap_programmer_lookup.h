// Programmer counts per line, the lookup of a network programmer by name
// through the discovery, and IP and hardware (MAC) address texts.
//
// The protocol carries no authentication: any host on the network can
// answer a discovery. The lookup takes only answers to the current
// broadcast (its port and request number) that carry an address and a
// device text; every later exchange takes replies only from the address
// and port it was sent to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kv/short_str.h"

namespace kv::prog {

std::int32_t sap_serial_device_count();
std::int32_t sap_usb_device_count();
bool ethernet_unavailable();
// First the current discovery list (names compared trimmed and in upper
// case), then a new discovery (names compared trimmed, case counting).
// `address` stays as it was when nothing matched.
bool find_programmer_address(std::string_view name, ShortStr255& address);
ShortStr255 discovered_device_address(std::int32_t index);
std::int32_t network_list_count();
void sap_local_address(ShortStr255& text);

bool ip_text_valid(std::string_view text);
// Throws std::invalid_argument for a part that is not a decimal number of 0..255.
std::uint32_t ip_text_to_long(std::string_view text);
// Empty for fewer than 4 bytes.
ShortStr255 ip_bytes_to_text(std::string_view bytes);
// Six groups of two hexadecimal digits joined by ":"; nothing (outputs
// untouched) for any other text.
std::optional<std::uint32_t> mac_text_to_values(std::string_view text, std::uint32_t& high,
                                                std::uint32_t& low);
ShortStr255 mac_values_to_text(std::uint32_t high, std::uint32_t low, char separator);

}  // namespace kv::prog
