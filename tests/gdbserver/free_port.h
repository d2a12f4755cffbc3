// Loopback ports that nobody listens on, for servers a test starts.
#pragma once

#include <cstdint>

namespace kv::gdbserver::testing {

// A port the system gave and took back.
std::uint16_t free_loopback_port();
// The first of the ports a GDB server takes from its server port on (every
// second port, ten of them), all free now; from below the range the system
// hands to clients, so that no client's socket holds one, and from a place the
// process number chooses, so that test programs beside each other look apart.
std::uint16_t free_server_port();

}  // namespace kv::gdbserver::testing
