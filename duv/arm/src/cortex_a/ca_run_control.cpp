// Halted test, halt and restart through DBGDRCR, single steps by an
// address-mismatch breakpoint, the connect and reset sequence with reset
// vector catch, and the sticky-abort check.
#include "ca_internal.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/probe/probe_contact.h"
#include "kv/trace_log.h"

using kv::probe::RESET_CABLE;

namespace kv::arm {

using ca_detail::placed_breakpoints;
using ca_detail::read_dscr;
using ca_detail::write_debug;

namespace {

constexpr int kWaitTests = 10;
constexpr std::uint32_t kResetPulseMs = 100;
constexpr std::uint32_t kStepUnit = 1;

void set_state(processor_state state) { current_core_runtime().processor_state = state; }

bool log_result(bool result) {
  debug_log(result ? "RESULT = TRUE" : "RESULT = FALSE");
  return result;
}

// Power lost: asks for it again and enables debug once it is back; FALSE
// when it stays off. With debug switched off the test goes on without it.
bool debug_port_usable() {
  if (check_debug_module_powered_on() || debug_mode_off()) return true;
  request_debug_power_up();
  if (!debug_powered()) return false;
  CA_enable_debug_module();
  return true;
}

bool test_for_freeze() {
  if (!debug_port_usable()) {
    set_state(NotConnected);
    return false;
  }
  if (!current_core_settings().debug_enabled) CA_enable_debug_module();
  const ca::Dbgdscr dscr = read_dscr();
  if (dscr.value == ca::Dbgdscr::kNobodyThere) {
    set_state(NotConnected);
    return false;
  }
  set_state(dscr.halted() ? Halted : Running);
  if (dscr.halted() && !core_registers(arm_current_core()).core[ca::kPc].valid) CA_save_core_registers();
  return dscr.halted();
}

// A halted core after a reset or vector catch: aborts cleared, memory
// accesses of the reset code complete. FALSE when the core executes nothing.
bool settle_after_reset_halt() {
  CA_check_sticky_aborts();
  try {
    CA_execute_instruction(ca::op::kDsb);
    return true;
  } catch (const EInstructionTimeout& timeout) {
    debug_log(timeout.what());
    return false;
  }
}

// Units other than the step unit whose breakpoint sits on the instruction
// about to run: a restart would halt on it again without executing it.
std::uint32_t units_on(std::uint32_t pc) {
  std::uint32_t units = 0;
  const ca_detail::PlacedBreakpoints& placed = placed_breakpoints();
  const auto count = static_cast<std::uint32_t>(current_core_settings().num_hw_breakpoints);
  for (std::uint32_t u = kStepUnit + 1; u <= count && u <= ca_detail::kMaxBreakpointUnits; ++u)
    if (placed[u].control != ca::bcr::kDisabled && placed[u].value == (pc & ~3u)) units |= 1u << u;
  return units;
}

void set_units(std::uint32_t units, bool placed_values) {
  const ca_detail::PlacedBreakpoints& placed = placed_breakpoints();
  for (std::uint32_t u = 0; u <= ca_detail::kMaxBreakpointUnits; ++u)
    if ((units >> u) & 1u) write_debug(ca::dbgbcr(u), placed_values ? placed[u].control : ca::bcr::kDisabled);
}

}  // namespace

bool CA_test_for_freeze() {
  DebugLogScope scope("DARIVEZE: CA_test_for_freeze");
  return log_result(test_for_freeze());
}

bool CA_WAIT_FOR_FREEZE() {
  DebugLogScope scope("PARIOMC: CA_WAIT_FOR_FREEZE");
  for (int test = 0; test < kWaitTests; ++test) {
    if (CA_test_for_freeze()) return true;
    delay_ms(1);
  }
  return false;
}

bool CA_go_to_background() {
  DebugLogScope scope("DARIVEZE: CA_go_to_background");
  if (!current_core_settings().debug_enabled) {
    request_debug_power_up();
    CA_enable_debug_module();
  }
  write_debug(ca::Dbgdrcr::kOffset, ca::Dbgdrcr::kHaltRequest);
  return CA_test_for_freeze();
}

void CA_resume() {
  DebugLogScope scope("DARIVEZE: CA_resume");
  CA_restore_core_registers();
  write_debug(ca::Dbgdrcr::kOffset, ca::Dbgdrcr::kRestartRequest);
  flush_queue(kDecodeAll);
  set_state(Running);
}

// The step unit halts the core at the first instruction whose address
// differs from the PC. What the debugger had placed in it goes back after
// the step, and breakpoints on the PC itself sit out the step.
void CA_single_step() {
  DebugLogScope scope("DARIVEZE: CA_single_step");
  const std::uint32_t pc = CA_read_core_register(ca::kPc);
  const std::uint32_t stepping_aside = units_on(pc);
  ca_detail::program_breakpoint_unit(kStepUnit, pc & ~3u,
                                     ca::bcr::kMismatch | ca::bcr::for_instruction(pc, CA_is_arm_state()));
  set_units(stepping_aside, false);
  CA_resume();
  if (!CA_WAIT_FOR_FREEZE()) CA_go_to_background();
  const ca_detail::PlacedBreakpoint& placed = placed_breakpoints()[kStepUnit];
  ca_detail::program_breakpoint_unit(kStepUnit, placed.value, placed.control);
  set_units(stepping_aside, true);
}

bool CA_force_background_mode() {
  DebugLogScope scope("DARIVEZE: CA_force_background_mode");
  RESET_CABLE();
  CA_invalidate_saved_registers();
  if (!request_debug_power_up() || !CA_enable_debug_module()) return log_result(false);
  CA_enable_reset_vector_catch();
  arm_drive_reset(hard_reset, reset_low);
  delay_ms(kResetPulseMs);
  arm_drive_reset(hard_reset, reset_high);
  const bool caught = CA_test_for_freeze();
  // Also when the catch failed: no later reset may stop on it.
  CA_disable_reset_vector_catch();
  if (!caught) return log_result(CA_go_to_background());
  return log_result(settle_after_reset_halt());
}

bool CA_check_halted_after_vector_catch() {
  DebugLogScope scope("DARIVEZE: CA_check_halted_after_vector_catch");
  CA_invalidate_saved_registers();
  if (!CA_enable_debug_module()) return log_result(false);
  if (!CA_test_for_freeze()) return log_result(CA_go_to_background());
  return log_result(settle_after_reset_halt());
}

void CA_enable_reset_vector_catch() { write_debug(ca::Dbgvcr::kOffset, ca::Dbgvcr::kResetCatch); }
void CA_disable_reset_vector_catch() { write_debug(ca::Dbgvcr::kOffset, 0); }

void CA_check_sticky_aborts() {
  if (read_dscr().aborted()) set_memory_error_flag(true);
  write_debug(ca::Dbgdrcr::kOffset, ca::Dbgdrcr::kClearStickyExceptions);
}

}  // namespace kv::arm
