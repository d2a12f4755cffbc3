// Start of the shared units when a library (or program) that carries them loads.
#pragma once

namespace kv {

// init_timer_unit, then init_global_state.
void init_shared_units();

}  // namespace kv
