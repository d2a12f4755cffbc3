// The release of the core at interface close.
#include "../dap_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/rom_table.h"
#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/probe/probe_protocol.h"
#include "kv/trace_log.h"
#include "kv/transport/paradrv.h"
#include "v8_internal.h"

using kv::probe::hs_error_good;
using kv::transport::port_is_open;

namespace kv::arm {

using v8_detail::read_debug;
using v8_detail::write_debug;

// A core the debugger holds goes back to its level, security state and MMU
// setting with its registers, and runs on without halting debug: clearing
// HDE alone would leave it in debug state. Without a link it cannot: that
// is said, not passed over.
void CA5x_release_core() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_release_core");
  if (port_is_open() && hs_error_good()) {
    const bool held = current_core_runtime().processor_state == Halted && v8_detail::cached(v8::kPc).valid;
    if (held) {
      if (!CA5x_leave_secure_el3())
        write_status_line("The core could not be returned to the state it halted in.");
      CA5x_set_mode_arch_state(Armv8_USER_AARCH);
      CA5x_restore_core_registers();
    }
    CA5x_disable_reset_catch();
    write_debug(v8::kEdscr, read_debug(v8::kEdscr) & ~v8::Edscr::kHde);
    if (held) v8_detail::restart_core();
    flush_queue(kDecodeAll);
  } else if (current_core_runtime().raised_to_el3) {
    write_status_line(
        "The link to the probe is down: the core stays halted at EL3, secure, with the MMU off.");
  }
  request_debug_mode_off();
}

void CA5x_close() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_close");
  CA5x_release_core();
  close_target_link();
}

}  // namespace kv::arm
