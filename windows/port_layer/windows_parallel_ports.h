// The Windows build's parallel-port platform of the port table
// (kv/transport/parallel_port_platform.h). Installing the port I/O drivers
// is allowed only when the user set STARTUP ALLOW_PORT_DRIVER_INSTALL.
#pragma once

namespace kv::transport::internal {

// Test-only: forgets the cards' region tables.
void reset_windows_parallel_ports();

}  // namespace kv::transport::internal
