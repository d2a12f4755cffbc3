// Debug enable: the CTI, halting debug with the reset catch, and the
// breakpoint count from EDDFR. The programming library builds its own form,
// which leaves the count alone.
#include "kv/arm/armv8.h"
#include "kv/arm/cortex_m.h"
#include "kv/trace_log.h"
#include "v8_internal.h"

namespace kv::arm {

bool CA5x_enable_debug_module() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_enable_debug_module");
  CA5x_open_halting_debug();
  const std::uint32_t breakpoints = v8::breakpoint_count(v8_detail::read_debug(v8::kEddfr));
  set_hw_breakpoint_count(breakpoints);
  current_core_settings().num_hw_breakpoints = static_cast<std::int32_t>(breakpoints);
  return CA5x_confirm_halting_debug();
}

}  // namespace kv::arm
