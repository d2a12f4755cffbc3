// This library's Cortex-A debug enable: DBGDIDR is not read, so the
// breakpoint count stays as it was.
#include "kv/arm/cortex_a.h"
#include "kv/trace_log.h"

namespace kv::arm {

bool CA_enable_debug_module() {
  DebugLogScope scope("DARIVEZE: CA_enable_debug_module");
  CA_request_halting_debug();
  return CA_confirm_halting_debug();
}

}  // namespace kv::arm
