#pragma once

namespace kv::internal {

// Every unit of the probe layer back to its load-time state.
void reset_probe_units();

}  // namespace kv::internal
