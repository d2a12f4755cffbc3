// Switching the session's debug mode from the host menu's "Connect..."
// entries and the KVDEBUGMODE command.
#pragma once

#include <cstdint>

namespace kv::sessionlib {

// `mode` is a current_debug_mode_type; outside FULLSIM..DUV, while the
// session closes or without a device nothing happens.
void select_debug_mode(std::uint32_t mode, std::uint32_t handle);

}  // namespace kv::sessionlib
