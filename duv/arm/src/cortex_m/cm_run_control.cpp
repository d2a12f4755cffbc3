// Halted test, low-power states, halt, run, step, waits and vector catch.
// Halt, run and step only queue their DHCSR writes where they can, so they
// ride on the flush of the next read.
#include <cstdlib>
#include <string>

#include "cm_state.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/debug_registers.h"
#include "kv/arm/shift_queue.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/transport/pci_delays.h"

using kv::transport::set_pci_delays;

namespace kv::arm {

using cm_detail::cm_state;
using cm_detail::log_result;
using cm_detail::scs_register;

namespace {

constexpr std::uint32_t kMdmNotResponding = 0xFFFFFFFF;
constexpr std::uint32_t kMdmVeryLowPower = 1u << 8;
constexpr std::uint32_t kMdmExitedVllsx = 1u << 10;
constexpr std::uint32_t kMdmCoreHalted = 1u << 16;
constexpr std::uint32_t kMdmSleepDeep = 1u << 17;
constexpr std::uint32_t kMdmSleeping = 1u << 18;
constexpr int kHaltTests = 11;
constexpr std::uint16_t kBkptMask = 0xFF00;
constexpr std::uint16_t kBkptOpcode = 0xBE00;

std::uint32_t read_mdm_status() { return read_ap_register(arm_device_settings().mdm_apsel, kMdmStatus); }
Dhcsr read_dhcsr() { return Dhcsr{CM_read_data_long(scs_register(Dhcsr::kOffset))}; }
void set_state(processor_state state) { current_core_runtime().processor_state = state; }

low_power_mode low_power_mode_of(std::uint32_t status) {
  const bool v = (status & kMdmVeryLowPower) != 0;
  const bool d = (status & kMdmSleepDeep) != 0;
  const bool s = (status & kMdmSleeping) != 0;
  low_power_mode mode = LP_None;
  if (d)
    mode = v ? LP_VLPS : LP_Stop;
  else if (s)
    mode = v ? LP_VLPW : LP_Wait;
  else if (v)
    mode = LP_VLPR;
  if ((status & kMdmExitedVllsx) != 0) return LP_VLLSx_Exit;
  if (mode == LP_VLPR && (status & kMdmCoreHalted) != 0) return LP_None;
  return mode;
}

bool not_halted(processor_state state, const char* message) {
  invalidate_saved_registers();
  set_state(state);
  debug_log(message);
  return false;
}

bool debug_module_reachable() {
  if (!check_debug_module_powered_on() && !debug_mode_off()) {
    if (!request_debug_power_up()) {
      set_state(NotConnected);
      debug_log("Error - Debug Module disabled");
      return false;
    }
    CM_enable_debug_module();
  }
  if (!current_core_settings().debug_enabled) CM_enable_debug_module();
  return true;
}

void switch_debug_off_at_50mhz() {
  if (arm_device_settings().low_power_support == kvlp_Wendrel_50MHz) request_debug_mode_off();
}

// What the low-power state says about a halt: DHCSR still decides, or the
// state alone gives the answer.
enum class LowPowerVerdict : std::uint8_t { test_dhcsr, not_halted, halted };

LowPowerVerdict judge_low_power_state() {
  switch (CM_get_low_power_mode()) {
    case LP_Wait:
      not_halted(Wait, "Error - Device is in Low Power Wait mode");
      return LowPowerVerdict::not_halted;
    case LP_Stop:
      invalidate_saved_registers();
      set_state(Stop);
      switch_debug_off_at_50mhz();
      debug_log("Error - Device is in Low Power Stop mode");
      return LowPowerVerdict::not_halted;
    case LP_VLPR:
      if (read_dhcsr().halted()) return LowPowerVerdict::test_dhcsr;
      not_halted(VLPR, "Error - Device is in Low Power VLPR mode");
      return LowPowerVerdict::not_halted;
    case LP_VLPW:
      not_halted(VLPW, "Error - Device is in Low Power VLPW mode");
      return LowPowerVerdict::not_halted;
    case LP_VLPS:
      invalidate_saved_registers();
      set_state(VLPS);
      switch_debug_off_at_50mhz();
      debug_log("Error - Device is in Low Power VLPS mode");
      return LowPowerVerdict::not_halted;
    case LP_VLLSx_Exit:
      invalidate_saved_registers();
      set_state(Halted);
      debug_log("Device just exited VLLSx mode and is halted");
      return LowPowerVerdict::halted;
    case LP_None:
      break;
  }
  return LowPowerVerdict::test_dhcsr;
}

bool test_for_freeze() {
  if (!debug_module_reachable()) return false;
  if (arm_device_settings().mdm_exists) {
    if (read_mdm_status() == kMdmNotResponding)
      return not_halted(NotConnected, "Error - Not Connected - Processor not responding");
    CM_check_low_power_shift_delays();
  }
  const LowPowerVerdict verdict = judge_low_power_state();
  if (verdict != LowPowerVerdict::test_dhcsr) return verdict == LowPowerVerdict::halted;

  const bool halted = read_dhcsr().halted();
  set_state(halted ? Halted : Running);
  if (halted && !cm_detail::cached_core_register(0).valid) CM_SAVE_ALL_CORE_REGISTERS();
  return halted;
}

void set_vector_catch(bool on) {
  const std::uint32_t demcr = arm_read_data_long(scs_register(Demcr::kOffset));
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Demcr::kOffset),
                            on ? demcr | Demcr::kVcCoreReset : demcr & ~Demcr::kVcCoreReset);
}

}  // namespace

bool low_power_delays_active() { return cm_state().low_power_delays_active; }

low_power_mode CM_get_low_power_mode() {
  if (arm_device_settings().low_power_support == kvlp_unsupported) return LP_None;
  const std::uint32_t status = read_mdm_status();
  if (status == kMdmNotResponding) return LP_None;
  return low_power_mode_of(status);
}

void CM_check_low_power_shift_delays() {
  if (!cm_detail::debug_low_power_supported()) return;
  if ((read_mdm_status() & kMdmVeryLowPower) == 0 || cm_state().low_power_delays_active) return;
  cm_state().low_power_delays_active = true;
  set_pci_delays(low_power_shift_delays());
}

bool CM_TEST_FOR_FREEZE() {
  DebugLogScope scope("DARIVEZE: CM_TEST_FOR_FREEZE");
  const bool halted = test_for_freeze();
  log_result(halted);
  return halted;
}

bool CM_GO_TO_BACKGROUND() {
  DebugLogScope scope("DARIVEZE: CM_GO_TO_BACKGROUND");
  if (!current_core_settings().debug_enabled) {
    request_debug_power_up();
    CM_enable_debug_module();
  }
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dhcsr::kOffset), Dhcsr::command(Dhcsr::kCDebugEn | Dhcsr::kCHalt));
  bool halted = false;
  for (int test = 0; test < kHaltTests && !halted; ++test) halted = CM_TEST_FOR_FREEZE();
  log_result(halted);
  return halted;
}

void CM_RESUME() {
  DebugLogScope scope("DARIVEZE: CM_RESUME");
  CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
  flush_queue(
      CM_WRITE_DATA_LONG_ALIGNED_QUEUED(scs_register(Dhcsr::kOffset), Dhcsr::command(Dhcsr::kCDebugEn)));
  set_state(Running);
}

void CM_SINGLE_STEP() {
  DebugLogScope scope("DARIVEZE: CM_SINGLE_STEP");
  const std::uint32_t pc = CM_read_pc();
  if ((CM_read_data_word(pc) & kBkptMask) == kBkptOpcode) {
    debug_log("Skipping step");
    set_current_pc(pc + 2);
    CM_write_pc();
    return;
  }
  const Dhcsr d = read_dhcsr();
  if (!d.s_halt()) {
    debug_log("DARIVEZE: Cannot single step because core is not halted!");
    return;
  }
  const std::uint32_t dhcsr = scs_register(Dhcsr::kOffset);
  constexpr std::uint32_t kStep = Dhcsr::kCStep | Dhcsr::kCMaskInts;
  CM_WRITE_DATA_LONG_QUEUED(dhcsr, Dhcsr::command(d.control() | kStep));
  CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
  CM_WRITE_DATA_LONG_QUEUED(dhcsr, Dhcsr::command((d.control() & ~Dhcsr::kCHalt) | kStep));
  flush_queue(kDecodeAll);
  const std::uint32_t after = read_dhcsr().control();
  // C_MASKINTS may only change while C_HALT is set, and a write with C_HALT
  // clear would restart the halted core for a second step; C_STEP stays set
  // until the next run value clears it.
  CM_WRITE_DATA_LONG_QUEUED(dhcsr, Dhcsr::command((after & ~Dhcsr::kCMaskInts) | Dhcsr::kCHalt));
}

bool CM_WAIT_FOR_FREEZE_LONG(std::uint32_t milliseconds) {
  DebugLogScope scope("PARIOMC: CM_WAIT_FOR_FREEZE_LONG(" + std::to_string(milliseconds) + ")");
  const std::int64_t limit = std::int64_t{milliseconds} * 1000;
  const std::uint32_t start = get_timer_ticks();
  for (;;) {
    const std::int64_t elapsed = std::llabs(static_cast<std::int32_t>(get_timer_ticks() - start));
    if (elapsed > limit) break;
    if (CM_TEST_FOR_FREEZE()) return true;
    clock().idle(limit - elapsed);
  }
  return CM_TEST_FOR_FREEZE();
}

bool CM_WAIT_FOR_FREEZE() { return CM_WAIT_FOR_FREEZE_LONG(25); }

bool CM_check_halted_after_vector_catch() {
  DebugLogScope scope("DARIVEZE: CM_check_halted_after_vector_catch");
  CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
  if (!current_core_settings().debug_enabled) CM_enable_debug_module();
  if (CM_TEST_FOR_FREEZE()) return true;
  debug_log("Warning - could not do vector catch. Forcing device to stop");
  return CM_GO_TO_BACKGROUND();
}

void CM_enable_reset_vector_catch() { set_vector_catch(true); }
void CM_disable_reset_vector_catch() { set_vector_catch(false); }

}  // namespace kv::arm
