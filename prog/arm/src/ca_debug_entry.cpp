// This library's Cortex-A entry into debug: the debug library's sequence
// (with this library's debug enable) and CPSR set to 0x20 once the reset
// vector was caught.
#include "kv/arm/cortex_a.h"
#include "kv/arm/cortex_a_debug_registers.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/device_reset.h"
#include "kv/arm/rom_table.h"
#include "kv/host_services.h"
#include "kv/probe/probe_contact.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/trace_log.h"

namespace kv::prog {
namespace {

constexpr std::uint32_t kResetPulseMs = 100;
constexpr std::uint32_t kCpsrRegister = 16;
constexpr std::uint32_t kCpsrAfterEntry = 0x20;

}  // namespace

bool CA_force_background_mode() {
  DebugLogScope scope("DARIVEZE: CA_force_background_mode");
  probe::RESET_CABLE();
  arm::CA_invalidate_saved_registers();
  if (!arm::request_debug_power_up()) return false;
  if (!arm::CA_enable_debug_module()) return false;
  arm::CA_enable_reset_vector_catch();
  arm::arm_drive_reset(arm::hard_reset, arm::reset_low);
  delay_ms(kResetPulseMs);
  arm::arm_drive_reset(arm::hard_reset, arm::reset_high);
  const bool caught = arm::CA_test_for_freeze();
  // Also when the catch failed: no later reset may stop on it.
  arm::CA_disable_reset_vector_catch();
  if (!caught) return arm::CA_go_to_background();
  arm::CA_check_sticky_aborts();
  try {
    arm::CA_execute_instruction(arm::ca::op::kDsb);
  } catch (const arm::EInstructionTimeout& timeout) {
    debug_log(timeout.what());
    return false;
  }
  arm::CA_write_core_register(kCpsrRegister, kCpsrAfterEntry);
  return true;
}

}  // namespace kv::prog
