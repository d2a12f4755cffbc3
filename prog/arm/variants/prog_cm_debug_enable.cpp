// This library's Cortex-M debug enable: FP_CTRL is not read, so the
// breakpoint unit's comparator count and revision stay as they were.
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/trace_log.h"

namespace kv::arm {

bool CM_enable_debug_module() {
  DebugLogScope scope("DARIVEZE: CM_Enable Debug Module");
  CM_enable_halting_debug();
  note_debug_enabled();
  debug_log("RESULT = TRUE");
  return true;
}

}  // namespace kv::arm
