// The texts of a port as hosts see them: a long description, and a short
// one (address, serial, device name or serial port name). Both read the
// port table as the last enumeration left it and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::unitwin {

ShortStr255 describe_port(std::int32_t port);
ShortStr255 describe_port_short(std::int32_t port);

// By class and index: empty outside classes 1..9; "Port" n " is Invalid."
// (n the port number the pair forms, modulo 256) for an index outside the
// class, whose short text is empty.
ShortStr255 describe_class_port(std::uint32_t port_class, std::uint32_t index);
ShortStr255 describe_class_port_short(std::uint32_t port_class, std::uint32_t index);

// The clean-up of a USB probe's long description: its model text gives way
// to the probe's product name.
std::string rewrite_usb_probe_text(std::string text, std::string_view xkp_marker);

}  // namespace kv::unitwin
