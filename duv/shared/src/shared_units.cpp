/*
 * Initialises the timer unit first and the global state after it.
 */
#include "kv/shared_units.h"

#include "kv/gui_decl.h"
#include "kv/time_base.h"

namespace kv {

void init_shared_units() {
  init_timer_unit();
  init_global_state();
}

}  // namespace kv
