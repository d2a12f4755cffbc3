// Test-only resets of the host-link units to their load-time state.
#pragma once

namespace kv::internal {

void reset_javalink();
// Closes kelvane_core3.so without the shutdown call.
void reset_host_link_library();
void reset_kvdialogs();
// The host-link library variant's last identifier (kvhostlink_via_core3 only).
void reset_javalink_core3_link();

}  // namespace kv::internal
