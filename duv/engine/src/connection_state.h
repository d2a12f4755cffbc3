// The target connection's state, shared by its source files only.
#pragma once

#include <cstdint>

namespace kv::engine::connection_detail {

struct ConnectionState {
  bool first_connect = true;
  bool reset_type_core = false;
  // The cable's port registers: the data register at the base, control at base + 2.
  std::uint32_t port_base = 0;
};

ConnectionState& connection_state();

// The selected port reaches one of the probes that a cable reset serves.
bool selected_port_is_probe();
// Writes the cable's data and control registers so that the reset line is released.
void release_cable_reset_line();

}  // namespace kv::engine::connection_detail
