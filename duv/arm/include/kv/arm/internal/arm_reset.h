// Test-only resets of the back end's state to load-time values.
#pragma once

namespace kv::internal {

void reset_core_model();
void reset_shift_queue();
void reset_jtag_chain();
void reset_dap_access();
void reset_cortex_m_state();
void reset_cm_unsecure();
void reset_cm_connect();
void reset_dispatch();
void reset_rom_table();

void reset_arm_units();

}  // namespace kv::internal
