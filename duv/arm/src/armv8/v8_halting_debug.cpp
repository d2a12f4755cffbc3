// The steps of the ARMv8 debug enable, the locks and the reset catch.
#include "kv/arm/armv8.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/rom_table.h"
#include "kv/trace_log.h"
#include "v8_internal.h"

namespace kv::arm {

using v8_detail::read_cti;
using v8_detail::read_debug;
using v8_detail::write_cti;
using v8_detail::write_debug;

// Each lock is written only when its status bit reads locked: the OS lock opens with 0, the two
// software locks with the access key.
void CA5x_unlock_debug_registers() {
  if ((read_debug(v8::kEdprsr) & v8::kEdprsrOslk) != 0) write_debug(v8::kOslar, 0);
  if ((read_debug(v8::kLsr) & v8::kLsrLocked) != 0) write_debug(v8::kLar, v8::kLockAccessKey);
  if ((read_cti(v8::kLsr) & v8::kLsrLocked) != 0) write_cti(v8::kLar, v8::kLockAccessKey);
}

// Discovery and default addresses come first because the register accesses below add debug_base
// and cti_base; the unlock precedes the CTI writes.
void CA5x_open_halting_debug() {
  arm_discover_core_components();
  arm_set_default_component_addresses();
  CA5x_unlock_debug_registers();
  write_cti(v8::kCtiControl, read_cti(v8::kCtiControl) | v8::kCtiGlben);
  // No channel passes to the other cores' CTIs.
  write_cti(v8::kCtiGate, 0);
}

// Success is judged by reading back: HDE must have stuck before the reset catch is tried, and RCE
// must then read as set.
bool CA5x_confirm_halting_debug() {
  write_debug(v8::kEdscr, read_debug(v8::kEdscr) | v8::Edscr::kHde);
  bool enabled = false;
  if ((read_debug(v8::kEdscr) & v8::Edscr::kHde) != 0) {
    CA5x_enable_reset_catch();
    enabled = (read_debug(v8::kEdecr) & v8::kEdecrRce) != 0;
  }
  if (enabled) note_debug_enabled();
  debug_log(enabled ? "Result = TRUE" : "Result = FALSE");
  return enabled;
}

void CA5x_enable_reset_catch() { write_debug(v8::kEdecr, read_debug(v8::kEdecr) | v8::kEdecrRce); }

// Bits outside kEdecrKeptOnCatchOff are written as 0.
void CA5x_disable_reset_catch() {
  write_debug(v8::kEdecr, read_debug(v8::kEdecr) & v8::kEdecrKeptOnCatchOff);
}

}  // namespace kv::arm
