// The console input of semihosting: what the telnet console's client typed,
// waiting for the target's console reads. One buffer for all cores, bounded,
// with a lock of its own (the telnet thread appends, GDB connection threads
// consume).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::gdbserver {

inline constexpr std::size_t kConsoleInputSize = 1025;

// Free room at the write end: input beyond it waits in the connection.
std::size_t console_input_room();
// Appends at most the room; the count taken.
std::size_t append_console_input(std::span<const std::uint8_t> bytes);
// Up to out.size() waiting bytes, oldest first; 0 (and both ends back at the
// start) when nothing waits.
std::size_t take_console_input(std::span<std::uint8_t> out);
void clear_console_input();

}  // namespace kv::gdbserver
