// Z and z: software and hardware breakpoints through the session library,
// write, read and access watchpoints through its watch records.
#pragma once

#include <string>
#include <string_view>

namespace kv::gdbserver {

// Special-feature codes of the session library used for breakpoints.
inline constexpr unsigned kSetWatchpoint = 0x40000055;
inline constexpr unsigned kRemoveWatchpoint = 0x40000056;
inline constexpr unsigned kBreakpointKindPreference = 0x40000057;

// Set when a breakpoint or watchpoint could not be written; the next real
// resume warns once and clears it; a new target connection clears it too.
bool& breakpoint_write_failed();

// "Z<type>,<address>,<kind>" without the letter: "OK" or "E06".
std::string set_breakpoint_packet(std::string_view payload);
// "z<type>,<address>,<kind>" without the letter: "OK" or "E07".
std::string remove_breakpoint_packet(std::string_view payload);

}  // namespace kv::gdbserver
