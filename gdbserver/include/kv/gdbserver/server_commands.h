// The server's own monitor commands, offered a command the session library
// does not know. Each takes the text after its keyword.
#pragma once

#include <cstdint>

namespace kv::gdbserver {

// What "semihosting" hands on: the mode digit's value (-1 when it is not a
// digit) and the port (0 when none follows).
using SemihostingHook = void (*)(std::int32_t mode, std::uint32_t port);
// Installed by the semihosting unit; without one "semihosting" is unknown.
void set_semihosting_hook(SemihostingHook hook);

}  // namespace kv::gdbserver
