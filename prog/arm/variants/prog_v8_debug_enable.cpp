// This library's ARMv8 debug enable: the debug feature register is not
// read, so the breakpoint count stays as it was.
#include "kv/arm/armv8.h"
#include "kv/trace_log.h"

namespace kv::arm {

bool CA5x_enable_debug_module() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_enable_debug_module");
  CA5x_open_halting_debug();
  return CA5x_confirm_halting_debug();
}

}  // namespace kv::arm
