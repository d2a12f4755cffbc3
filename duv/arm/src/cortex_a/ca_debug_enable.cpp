// Debug enable (halting debug, instructions through DBGITR, the breakpoint
// unit count) and the shut-down at interface close.
#include "../dap_state.h"
#include "ca_internal.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/rom_table.h"
#include "kv/arm/shift_queue.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"

using kv::probe::hs_error_good;
using kv::transport::port_is_open;

namespace kv::arm {

using ca_detail::read_debug;
using ca_detail::write_debug;

bool CA_enable_debug_module() {
  DebugLogScope scope("DARIVEZE: CA_enable_debug_module");
  arm_discover_core_components();
  arm_set_default_component_addresses();
  CA_unlock_os_lock();
  write_debug(ca::Dbgdscr::kOffset, ca::Dbgdscr::kDebugEnable);

  const std::uint32_t units = ca::Dbgdidr{read_debug(ca::Dbgdidr::kOffset)}.breakpoint_units();
  set_hw_breakpoint_count(units);
  current_core_settings().num_hw_breakpoints = static_cast<std::int32_t>(units);

  const bool enabled = ca_detail::read_dscr().debug_enabled();
  if (enabled) {
    current_core_settings().debug_enabled = true;
    arm_detail::dap_state().debug_mode_off = false;
  }
  debug_log(enabled ? "RESULT = TRUE" : "RESULT = FALSE");
  return enabled;
}

void CA_disable_debug() {
  DebugLogScope scope("DARIVEZE: CA_disable_debug");
  if (port_is_open() && hs_error_good()) {
    write_debug(ca::Dbgvcr::kOffset, 0);
    write_debug(ca::Dbgdscr::kOffset, 0);
    flush_queue(kDecodeAll);
  }
  request_debug_mode_off();
}

void CA_close_core() {
  DebugLogScope scope("DARIVEZE: CA_close_core");
  CA_disable_debug();
  close_target_link();
}

}  // namespace kv::arm
