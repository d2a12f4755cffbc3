// A loopback port that nobody listens on, for a server a test starts.
#pragma once

#include <cstdint>

namespace kv::gdbserver::testing {

// A port the system gave and took back.
std::uint16_t free_loopback_port();

}  // namespace kv::gdbserver::testing
