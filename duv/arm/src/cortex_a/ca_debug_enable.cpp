// Debug enable: halting debug on, and the breakpoint unit count from DBGDIDR.
// The programming library builds its own form, which leaves the count alone.
#include "ca_internal.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/cortex_m.h"
#include "kv/trace_log.h"

namespace kv::arm {

bool CA_enable_debug_module() {
  DebugLogScope scope("DARIVEZE: CA_enable_debug_module");
  CA_request_halting_debug();
  const std::uint32_t units = ca::Dbgdidr{ca_detail::read_debug(ca::Dbgdidr::kOffset)}.breakpoint_units();
  set_hw_breakpoint_count(units);
  current_core_settings().num_hw_breakpoints = static_cast<std::int32_t>(units);
  return CA_confirm_halting_debug();
}

}  // namespace kv::arm
