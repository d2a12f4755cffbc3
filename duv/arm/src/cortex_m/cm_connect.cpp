// The Cortex-M connect and reset sequence: a fresh probe contact, the reset
// line as the device wants it, debug power, the unlock of a secured device,
// device start-up steps and the reset release with vector catch armed, so the
// core ends halted at its reset entry.
#include <array>
#include <span>

#include "cm_state.h"
#include "kv/arm/cm_connect_steps.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/probe/back_end_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/trace_log.h"
#include "kv/transport/constdat.h"
#include "kv/transport/pci_delays.h"
#include "kv/unit_state.h"

using kv::probe::probe_command;
using kv::probe::ProbeCommand;
using kv::probe::ProbeRunMode;
using kv::probe::RESET_CABLE;
using kv::transport::connection_settings;
using kv::transport::restore_pci_delays;

namespace kv::arm {
namespace {

// An erased vector reads 0xFFFFFFFF, and user_reset_entry() clears bit 0, which gives this value.
constexpr std::uint32_t kErasedVector = 0xFFFFFFFE;
constexpr std::uint32_t kYarvenBootDone = 0x40004000;
constexpr std::uint32_t kYarvenBootDoneValue = 0x80;
constexpr std::uint32_t kVectorCatchWaitMs = 50;
constexpr std::uint32_t kBootStartComparator = 1;

// Kept per unit, so a forced mass erase happens once however often the connect sequence is
// repeated.
struct ConnectState {
  bool forced_mass_erase_done = false;
};

ConnectState& connect_state() {
  static UnitState<ConnectState> state;
  return *state;
}

// A failed erase is reported but not returned, so the connect sequence carries on and may still
// find a secured device.
void erase_secured_device() {
  if (!CM_unsecure_device())
    host_error_writeln("Error - mass erase failed. The device may still be secured.");
}

// A mass erase destroys the user's flash, so it needs the explicit setting
// (once per load) or a Yes from a user; without a user to ask, a secured
// device is left as it is.
void unlock_secured_device() {
  const unsecure_support_type method = arm_device_settings().unsecure_support;
  if (connection_settings().force_mass_erase != 0 && !connect_state().forced_mass_erase_done) {
    write_status_line("Forcing mass erase...");
    // Set before the erase, so a failed forced erase is not tried again on the next connect. This
    // path also skips the secured test: the device is erased either way.
    connect_state().forced_mass_erase_done = true;
    erase_secured_device();
    return;
  }
  // For this method the hard reset line is released before the secured test.
  if (method == unsecure_Norvid_FTMRE_RH) arm_drive_reset(hard_reset, reset_high);
  if (!CM_IS_DEVICE_SECURED()) {
    if (method == unsecure_Norvid_FTMRE_RH) {
      // Not secured: the resets are released for 5 ms and then held again, because
      // CM_force_background_mode() releases them itself once vector catch is armed.
      arm_drive_reset(all_resets, reset_high);
      delay_ms(5);
      arm_drive_reset(all_resets, reset_low);
    }
    return;
  }
  if (!host_prompts_allowed()) {
    write_status_line(
        "Device is secured. It was not erased: no user could be asked to confirm a mass erase.");
    return;
  }
  // A No leaves the device secured and the connect sequence goes on.
  if (!CM_ask_to_unsecure_device()) return;
  status_blank_line();
  write_status_text("Device is secured. Erasing ...");
  erase_secured_device();
}

}  // namespace

// The size of the reply span is the number of bytes wanted back; callers that need no answer pass
// an empty one.
void send_run_mode_command(ProbeRunMode mode, std::span<std::uint8_t> reply) {
  shift_packet_sink().exchange(probe_command(ProbeCommand::run_mode, {static_cast<std::uint8_t>(mode)}),
                               ProbeTimeout::long_5000ms, reply);
}

// The second word of the vector table is the reset vector. Its Thumb bit is cleared so the result
// can serve as a breakpoint address: 0x08000101 becomes 0x08000100.
std::uint32_t user_reset_entry() {
  return CM_read_data_long(arm_device_settings().boot_base_address + 4) & ~1u;
}

// Tries twice. With the held-low setting, reset is released between the attempts and after the
// last failure, but stays low on success; the caller has to release it later.
bool debug_power_up_with_reset(hard_reset_type reset) {
  const bool held_low = reset == hard_reset_low_during_debug_entry;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (held_low) arm_drive_reset(hard_reset, reset_low);
    if (request_debug_power_up()) return true;
    if (held_low) arm_drive_reset(hard_reset, reset_high);
  }
  return false;
}

bool forced_mass_erase_done() { return connect_state().forced_mass_erase_done; }

// Expects a core halted in its boot ROM. True means the core is halted again, at the user entry
// or, for an erased device, wherever the boot ROM had got to.
bool CM_run_boot_rom_to_user_code() {
  DebugLogScope scope(cm_detail::routine_trace("CM_run_boot_rom_to_user_code"));
  const init_type init = arm_device_settings().init_support;
  arm_perform_device_init_writes();
  const std::uint32_t entry = user_reset_entry();
  bool halted = false;
  if (entry == kErasedVector) {
    // No user program: let the boot ROM run a while, then stop wherever it is.
    CM_RESUME();
    delay_ms(10);
    // A halt is forced only when the core has not already stopped by itself.
    halted = CM_TEST_FOR_FREEZE() || CM_GO_TO_BACKGROUND();
    if (init == INIT_Brovik_yarven12xx) CM_write_data_long(kYarvenBootDone, kYarvenBootDoneValue);
  } else {
    CM_set_hardware_breakpoint(entry, kBootStartComparator);
    CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
    // The run-mode command below is a direct exchange with the probe, so the breakpoint and the
    // restored registers must reach the core before it.
    flush_queue(kDecodeAll);
    std::array<std::uint8_t, 1> reply{};
    send_run_mode_command(
        init == INIT_Brovik_yarven12xx ? ProbeRunMode::boot_rom_yarven : ProbeRunMode::boot_rom, reply);
    // The reply byte is not looked at; whether the core stopped is decided by this test alone.
    halted = CM_TEST_FOR_FREEZE();
    // Only the Bootloader kind is stopped by force when the breakpoint was missed. For the others
    // a miss is returned as false.
    if (!halted && init == INIT_Brovik_Bootloader) halted = CM_GO_TO_BACKGROUND();
    CM_remove_hardware_breakpoint(kBootStartComparator);
    // The core has run since its registers were last saved, so they are read again for the
    // debugger.
    CM_SAVE_ALL_CORE_REGISTERS();
  }
  cm_detail::log_result(halted);
  return halted;
}

bool CM_force_background_mode() {
  DebugLogScope scope(cm_detail::routine_trace("CM_FORCE_BACKGROUND_MODE"));
  const armDeviceSettingsType& device = arm_device_settings();
  const bool xmc = device.init_support == INIT_Infineon_XMC1000;
  RESET_CABLE();
  if (xmc) {
    send_run_mode_command(ProbeRunMode::early_start, {});
    delay_ms(10);
  }
  restore_pci_delays();
  CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
  if (device.hard_reset == hard_reset_toggle_before_debug_entry) {
    arm_drive_reset(hard_reset, reset_low);
    arm_drive_reset(hard_reset, reset_high);
  }
  if (device.init_support == INIT_silabs_quick_halt) send_run_mode_command(ProbeRunMode::quick_halt, {});
  // This failure exit comes before vector catch is armed, so it has nothing to undo.
  if (!debug_power_up_with_reset(device.hard_reset)) {
    cm_detail::log_result(false);
    return false;
  }
  request_debug_mode_reset();
  arm_drive_reset(soft_reset, reset_low);
  if (device.cypress4_set_pump_frequency) cypress4_set_pump_frequency();
  unlock_secured_device();
  // Must precede the release of the resets: a core let go without vector catch would run past its
  // reset entry.
  arm_enable_debug_and_vector_catch();
  if (device.init_support == INIT_Norvid_NMI_Disable) arm_perform_device_init_writes();
  // These parts get a breakpoint on the user entry besides vector catch. It takes comparator 1,
  // which is freed again below.
  if (xmc) CM_set_hardware_breakpoint(user_reset_entry(), kBootStartComparator);
  arm_drive_reset(all_resets, reset_high);
  if (xmc) {
    delay_ms(10);
    request_debug_power_up();
  }
  if (device.init_support == INIT_After_Debug_Entry_and_Reset_Release) arm_perform_device_init_writes();
  bool halted = CM_WAIT_FOR_FREEZE_LONG(kVectorCatchWaitMs);
  // A core stopped this way has already executed code, so it is halted somewhere after its reset
  // entry.
  if (!halted) {
    halted = CM_GO_TO_BACKGROUND();
    debug_log("Warning - could not do vector catch. Forcing device to stop");
  }
  if (xmc) CM_remove_hardware_breakpoint(kBootStartComparator);
  // The boot ROM step needs a halted core, and its result replaces the one so far: a core that is
  // lost in the boot ROM makes the whole connect fail.
  if (halted &&
      (device.init_support == INIT_Brovik_Bootloader || device.init_support == INIT_Brovik_yarven12xx))
    halted = CM_run_boot_rom_to_user_code();
  // Done on failure to halt as well, so that later resets do not stop in the catch.
  CM_disable_reset_vector_catch();
  cm_detail::log_result(halted);
  return halted;
}

}  // namespace kv::arm
