// How a port number is kept in the settings: trace-probe kinds store theirs
// in the programmer's ranges, and a class base (which names no port) means
// the first port of its class.
#pragma once

#include <cstdint>

namespace kv::prog {

// The port number that a stored "PORT" and "interface_selection" give.
std::uint16_t loaded_port_number(std::int32_t stored_port, std::int32_t interface_selection);
// The "PORT" value that a save writes for the port number.
std::int32_t stored_port_number(std::uint16_t port, std::int32_t interface_selection);
// A port in a network range, whose name is an address the user typed.
bool is_network_name_port(std::uint16_t port);

}  // namespace kv::prog
