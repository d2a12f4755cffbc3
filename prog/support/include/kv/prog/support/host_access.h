// What this library reaches on the host: its Java link and the port access.
#pragma once

namespace kv::prog {

// The host shuts its Java link down; without its callback nothing happens.
void javalink_shutdown();

// Port access goes through the probe transports, which are always there.
constexpr bool port_access_available() { return true; }

}  // namespace kv::prog
