// The halted test with the register save and the raise to EL3, halt and
// restart through the CTI, halting step, and the connect sequence.
#include <string>

#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/probe/probe_contact.h"
#include "kv/trace_log.h"
#include "v8_internal.h"

using kv::probe::RESET_CABLE;

namespace kv::arm {

using v8_detail::read_debug;
using v8_detail::write_cti;
using v8_detail::write_debug;

namespace {

constexpr int kWaitTests = 10;

void set_state(processor_state state) { current_core_runtime().processor_state = state; }

// Power lost: asks for it again and enables debug once it is back; FALSE
// when it stays off. With debug switched off the test goes on without it.
bool debug_port_usable() {
  if (check_debug_module_powered_on() || debug_mode_off()) return true;
  request_debug_power_up();
  if (!debug_powered()) return false;
  CA5x_enable_debug_module();
  return true;
}

// A channel 0 event with the CTI's trigger output `out_enable` mapped to it.
void pulse_channel_0(std::uint32_t out_enable) {
  write_cti(out_enable, 1);
  write_cti(v8::kCtiAppPulse, 1);
  write_cti(out_enable, 0);
}

// A core that stops completing instructions on the way is still halted:
// the failure is logged and raises the memory error, as a register
// transfer's does, instead of ending the halted test.
void raise_to_el3() {
  try {
    CA5x_enter_secure_el3();
  } catch (const EInstructionTimeout& timeout) {
    debug_log(std::string("Could not raise the core to EL3: ") + timeout.what());
    set_memory_error_flag(true);
  }
}

bool test_for_freeze() {
  if (!debug_port_usable()) {
    set_state(NotConnected);
    return false;
  }
  if (!current_core_settings().debug_enabled) CA5x_enable_debug_module();
  const v8::Edscr edscr = v8_detail::read_edscr();
  if (edscr.value == v8::Edscr::kNobodyThere) {
    set_state(NotConnected);
    return false;
  }
  const bool halted = !edscr.running();
  set_state(halted ? Halted : Running);
  if (halted && !v8_detail::cached(v8::kPc).valid) {
    CA5x_set_mode_arch_state(Armv8_USER_AARCH);
    CA5x_detect_execution_state(Armv8_USER_AARCH);
    CA5x_save_core_registers_after_halt();
    raise_to_el3();
  }
  return halted;
}

bool log_result(const char* prefix, bool result) {
  debug_log(std::string(prefix) + (result ? "TRUE" : "FALSE"));
  return result;
}

}  // namespace

bool CA5x_test_for_freeze() { return test_for_freeze(); }

bool ARMV8_WAIT_FOR_FREEZE() {
  DebugLogScope scope("DARIVEZE: ARMV8_WAIT_FOR_FREEZE");
  for (int test = 0; test < kWaitTests; ++test) {
    if (CA5x_test_for_freeze()) return log_result("RESULT = ", true);
    delay_ms(1);
  }
  return log_result("RESULT = ", false);
}

bool CA5x_go_to_background() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_go_to_background");
  if (!debug_powered() && !debug_mode_off()) request_debug_power_up();
  if (!current_core_settings().debug_enabled) CA5x_enable_debug_module();
  pulse_channel_0(v8::kCtiOutEn0);
  const bool halted = CA5x_test_for_freeze();
  if (halted) write_cti(v8::kCtiIntAck, 1);
  CA5x_check_sticky_aborts();
  return halted;
}

// A debug request still held (a halt that came late) is acknowledged
// first, or the core would stop again at once.
void CA5x_resume() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_resume");
  CA5x_leave_secure_el3();
  CA5x_set_mode_arch_state(Armv8_USER_AARCH);
  CA5x_restore_core_registers();
  v8_detail::restart_core();
}

namespace v8_detail {

void restart_core() {
  write_cti(v8::kCtiIntAck, 1);
  pulse_channel_0(v8::kCtiOutEn1);
  flush_queue(kDecodeAll);
  set_state(Running);
}

}  // namespace v8_detail

bool CA5x_enable_halting_step() {
  const std::uint32_t edecr = read_debug(v8::kEdecr);
  if ((edecr & v8::kEdecrSs) != 0) return true;
  write_debug(v8::kEdecr, edecr | v8::kEdecrSs);
  return (read_debug(v8::kEdecr) & v8::kEdecrSs) != 0;
}

bool CA5x_disable_halting_step() {
  const std::uint32_t edecr = read_debug(v8::kEdecr);
  if ((edecr & v8::kEdecrSs) == 0) return true;
  write_debug(v8::kEdecr, edecr & 3u);
  return (read_debug(v8::kEdecr) & v8::kEdecrSs) == 0;
}

// Halting step stays armed only for this step: also when the core does not
// halt in time, or the next run would stop after one instruction.
// Breakpoints on the PC itself sit the step out: the restart would halt on
// them without executing anything.
void CA5x_single_step() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_single_step");
  const auto pc = static_cast<std::uint32_t>(CA5x_read_core_register(v8::kPc));
  const std::uint32_t stepping_aside = v8_detail::breakpoints_on(pc);
  v8_detail::set_breakpoints(stepping_aside, false);
  CA5x_enable_halting_step();
  CA5x_resume();
  if (ARMV8_WAIT_FOR_FREEZE()) write_debug(v8::kEdesr, v8::kEdesrSs);
  CA5x_disable_halting_step();
  v8_detail::set_breakpoints(stepping_aside, true);
  flush_queue(kDecodeAll);
}

bool CA5x_check_halted_after_vector_catch() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_check_halted_after_vector_catch");
  CA5x_invalidate_saved_registers();
  if (!CA5x_enable_debug_module()) return false;
  if (!CA5x_test_for_freeze()) CA5x_go_to_background();
  CA5x_check_sticky_aborts();
  return true;
}

bool CA5x_force_background_mode() {
  DebugLogScope scope("DARIVEZEV8Core: CA5x_force_background_mode");
  RESET_CABLE();
  CA5x_invalidate_saved_registers();
  if (!request_debug_power_up() || !CA5x_enable_debug_module()) return log_result("Result = ", false);
  if (!CA5x_test_for_freeze() && !CA5x_go_to_background()) return log_result("Result = ", false);
  CA5x_disable_reset_catch();
  CA5x_check_sticky_aborts();
  v8_detail::execute(v8::a64::kDsbSy, v8::t32::kDsbSy);
  return log_result("Result = ", true);
}

}  // namespace kv::arm
