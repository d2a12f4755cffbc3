// What the platform adds to the parallel-port side of the port table. Each
// build links one source file that defines these: this one finds nothing
// (parallel_port_platform_none.cpp); the Windows build asks its kernel
// driver and port I/O kit (windows/port_layer).
#pragma once

#include <cstdint>

namespace kv::transport {

// Called by every rebuild of the port table before the parallel ports and
// cards (1..19) are marked; reports what it found with set_detected_parallel_port.
void detect_platform_parallel_ports();
// Called when card port 10..19 opens; false when that card cannot be selected.
bool select_platform_parallel_card(std::int32_t port);

}  // namespace kv::transport
