// The shut-down of the core's debug at interface close.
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

using ca_detail::write_debug;

void CA_disable_debug() {
  DebugLogScope scope("DARIVEZE: CA_disable_debug");
  // The register writes need an open port and a good handshake; the request below is made either
  // way.
  if (port_is_open() && hs_error_good()) {
    write_debug(ca::Dbgvcr::kOffset, 0);
    write_debug(ca::Dbgdscr::kOffset, 0);
    // The writes above may still be queued, so they are sent before debug mode is given up.
    flush_queue(kDecodeAll);
  }
  request_debug_mode_off();
}

void CA_close_core() {
  DebugLogScope scope("DARIVEZE: CA_close_core");
  // Must come before the link is closed, because it still writes to the core's debug registers.
  CA_disable_debug();
  close_target_link();
}

}  // namespace kv::arm
