/*
 * Runs the ten ARM unit resets unconditionally, one after another, from the core model to the DDF
 * parser.
 */
#include "kv/arm/internal/arm_reset.h"

#include "kv/arm/ddf_parser.h"

namespace kv::internal {

void reset_arm_units() {
  reset_core_model();
  reset_shift_queue();
  reset_jtag_chain();
  reset_dap_access();
  reset_cortex_m_state();
  reset_cm_unsecure();
  reset_cm_connect();
  reset_dispatch();
  reset_rom_table();
  reset_ddf_parser();
}

}  // namespace kv::internal
