// This library's Cortex-M entry into debug. It differs from the debug
// library's: the shift frequencies come back as the device asks, there is no
// forced mass erase, boot-ROM devices run to their reset vector with
// interrupts masked, and xPSR is left in Thumb state whatever the outcome.
#include "kv/arm/cm_connect_steps.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/device_reset.h"
#include "kv/host_services.h"
#include "kv/probe/back_end_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/link/shift_frequencies.h"
#include "kv/prog/status_output.h"
#include "kv/trace_log.h"

namespace kv::prog {
namespace {

using arm::arm_drive_reset;
using probe::ProbeRunMode;

constexpr std::uint32_t kVectorCatchWaitMs = 50;
constexpr std::uint32_t kBootStartComparator = 1;
constexpr std::uint32_t kXpsrRegister = 16;
constexpr std::uint32_t kThumbState = 0x01000000;
constexpr std::uint32_t kPackedMaskRegister = 20;
constexpr std::uint32_t kPrimaskOnly = 1;

// The host's record can ask to skip the question, but a mass erase destroys
// the user's flash: only a Yes from a user erases, and without a user to ask
// the device is left secured.
bool user_confirms_erase() {
  if (!arm::host_prompts_allowed()) {
    write_status_line(
        "Device is secured. It was not erased: no user could be asked to confirm a mass erase.");
    return false;
  }
  return arm::CM_ask_to_unsecure_device();
}

void unlock_secured_device() {
  const arm::unsecure_support_type method = arm::arm_device_settings().unsecure_support;
  if (method == arm::unsecure_Norvid_FTMRE_RH) arm_drive_reset(arm::hard_reset, arm::reset_high);
  if (!arm::CM_IS_DEVICE_SECURED()) {
    if (method == arm::unsecure_Norvid_FTMRE_RH) {
      arm_drive_reset(arm::all_resets, arm::reset_high);
      delay_ms(5);
      arm_drive_reset(arm::all_resets, arm::reset_low);
    }
    return;
  }
  if (!user_confirms_erase()) return;
  write_status_line("");
  write_status_text("Device is secured. Erasing ...");
  arm::CM_unsecure_device();
}

// This library's debug enable leaves the breakpoint unit unread, but the
// boot-ROM halts need comparator 1: a unit not known yet is read for them.
void make_boot_comparator_known() {
  if (arm::current_core_settings().num_hw_breakpoints < static_cast<std::int32_t>(kBootStartComparator))
    arm::CM_learn_breakpoint_unit();
}

bool log_result(bool result) {
  debug_log(result ? "RESULT = TRUE" : "RESULT = FALSE");
  return result;
}

}  // namespace

bool CM_halt_at_reset_vector() {
  DebugLogScope scope("DARIVEZE: CM_halt_at_reset_vector");
  arm::CM_WRITE_CORE_REGISTER(kPackedMaskRegister, kPrimaskOnly);
  make_boot_comparator_known();
  return arm::CM_run_boot_rom_to_user_code();
}

bool CM_force_background_mode() {
  DebugLogScope scope("DARIVEZE: CM_FORCE_BACKGROUND_MODE");
  const arm::armDeviceSettingsType& device = arm::arm_device_settings();
  const arm::init_type init = device.init_support;
  const bool xmc = init == arm::INIT_Infineon_XMC1000;
  probe::RESET_CABLE();
  if (xmc) {
    arm::send_run_mode_command(ProbeRunMode::early_start, {});
    delay_ms(10);
  }
  apply_saved_shift_frequencies();
  arm::CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
  if (device.hard_reset == arm::hard_reset_toggle_before_debug_entry) {
    arm_drive_reset(arm::hard_reset, arm::reset_low);
    arm_drive_reset(arm::hard_reset, arm::reset_high);
  }
  if (init == arm::INIT_silabs_quick_halt) arm::send_run_mode_command(ProbeRunMode::quick_halt, {});
  if (!arm::debug_power_up_with_reset(device.hard_reset)) return log_result(false);
  arm::request_debug_mode_reset();
  arm_drive_reset(arm::soft_reset, arm::reset_low);
  if (device.cypress4_set_pump_frequency) arm::cypress4_set_pump_frequency();
  unlock_secured_device();
  arm::arm_enable_debug_and_vector_catch();
  if (init == arm::INIT_Norvid_NMI_Disable) arm::arm_perform_device_init_writes();
  if (xmc) {
    make_boot_comparator_known();
    arm::CM_set_hardware_breakpoint(arm::user_reset_entry(), kBootStartComparator);
  }
  arm_drive_reset(arm::all_resets, arm::reset_high);
  if (xmc) {
    delay_ms(10);
    arm::request_debug_power_up();
  }
  if (init == arm::INIT_After_Debug_Entry_and_Reset_Release) arm::arm_perform_device_init_writes();
  bool halted = arm::CM_WAIT_FOR_FREEZE_LONG(kVectorCatchWaitMs);
  if (!halted) {
    halted = arm::CM_GO_TO_BACKGROUND();
    debug_log("Warning - could not do vector catch. Forcing device to stop");
  }
  if (xmc) arm::CM_remove_hardware_breakpoint(kBootStartComparator);
  if (halted && (init == arm::INIT_Brovik_Bootloader || init == arm::INIT_Brovik_yarven12xx))
    halted = CM_halt_at_reset_vector();
  arm::CM_WRITE_CORE_REGISTER(kXpsrRegister, kThumbState);
  arm::CM_disable_reset_vector_catch();
  return log_result(halted);
}

}  // namespace kv::prog
