// Test-only reset of the programmer protocol to its load-time state.
#pragma once

namespace kv::internal {

void reset_sapinterface();

}  // namespace kv::internal
