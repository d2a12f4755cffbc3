// Helpers of the Ethernet link to stand-alone programmers: this machine's
// address, dotted addresses as numbers, and bytes made readable for logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/short_str.h"

namespace kv::prog {

// The first IPv4 address of an interface that is up and not the loopback
// one, dotted; 127.0.0.1 when there is none. A failing interface query
// throws std::system_error.
void get_local_ip_address(ShortStr255& text);
// a.b.c.d as a << 24 | b << 16 | c << 8 | d; a blank counts as the digit 0,
// so " 5" reads as 05. Anything but four decimal fields of 0..255 throws
// std::invalid_argument naming the text. True otherwise.
bool ip_text_to_value(std::uint32_t& value, std::string_view text);
// Bytes below 32 and from 128 up as "[XX]", the others as their characters.
void printable_bytes_text(std::string& text, const std::uint8_t* bytes, std::size_t n);

}  // namespace kv::prog
