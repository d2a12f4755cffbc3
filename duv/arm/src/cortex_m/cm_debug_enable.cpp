// Debug enable: switches the core's halting debug on and learns its model
// and breakpoint unit. The programming library builds its own form, which
// leaves the breakpoint unit as it was.
#include "cm_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/trace_log.h"

namespace kv::arm {

bool CM_enable_debug_module() {
  DebugLogScope scope("DARIVEZE: CM_Enable Debug Module");
  CM_enable_halting_debug();
  CM_learn_breakpoint_unit();
  note_debug_enabled();
  cm_detail::log_result(true);
  return true;
}

}  // namespace kv::arm
