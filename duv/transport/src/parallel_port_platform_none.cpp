// This build finds no parallel ports or cards of its own: only those set
// with set_detected_parallel_port are present, and no card opens.
#include "kv/transport/parallel_port_platform.h"

namespace kv::transport {

void detect_platform_parallel_ports() {}
bool select_platform_parallel_card(std::int32_t) { return false; }

}  // namespace kv::transport
