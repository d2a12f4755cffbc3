// The steps of the Cortex-A debug enable that both libraries' forms share.
#include "ca_internal.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/rom_table.h"
#include "kv/trace_log.h"

namespace kv::arm {

void CA_request_halting_debug() {
  arm_discover_core_components();
  arm_set_default_component_addresses();
  CA_unlock_os_lock();
  ca_detail::write_debug(ca::Dbgdscr::kOffset, ca::Dbgdscr::kDebugEnable);
}

bool CA_confirm_halting_debug() {
  const bool enabled = ca_detail::read_dscr().debug_enabled();
  if (enabled) note_debug_enabled();
  debug_log(enabled ? "RESULT = TRUE" : "RESULT = FALSE");
  return enabled;
}

}  // namespace kv::arm
