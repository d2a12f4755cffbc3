// The texts a port number turns into when it leaves the library: the name
// stored with it in the settings, the description shown to the user and the
// address part of that description. Reads the port table, changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/short_str.h"

namespace kv::transport {

ShortStr255 get_port_name_string(std::int32_t port);
ShortStr255 get_port_description(std::int32_t port);
ShortStr255 format_port_address(std::int32_t port, std::int32_t base_address);
ShortStr255 port_address_text(std::int32_t port);
// A USB probe's own description as the description line shows it.
ShortStr255 clean_usb_probe_description(std::string_view description);

ShortStr255 halberd_model_name(std::int32_t subtype_code);
// Maker's short name, ",", code, ",": the code; 99 without the prefix, 255 when not a number.
std::int32_t halberd_subtype_code_of(std::string_view description);

}  // namespace kv::transport
