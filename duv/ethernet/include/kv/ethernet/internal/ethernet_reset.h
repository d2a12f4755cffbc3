// Test-only reset of the network transport and the discovery list to their
// load-time state (a fresh socket bound to any address).
#pragma once

namespace kv::internal {

void reset_ethernet_unit();

}  // namespace kv::internal
