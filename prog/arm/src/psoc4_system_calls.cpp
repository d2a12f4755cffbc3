// Chip protection through the boot ROM's system calls. Unlike the debug
// library's call, this one leaves a running algorithm alone (no idle loop,
// no halt test).
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/device_reset.h"
#include "kv/prog/arm/target_operations.h"
#include "kv/prog/command_halt.h"
#include "kv/prog/status_output.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

constexpr std::uint32_t kWriteProtectionRequest = 0x8000000D;
constexpr std::uint32_t kLoadRowLatchRequest = 0x80000004;
constexpr std::uint32_t kWriteProtectionKey = 0xE0B6;
constexpr std::uint32_t kLoadRowLatchKey = 0xD7B6;
constexpr arm::unsecure_support_type kSystemCallDevice = arm::unsecure_Cypress_Psoc4;
constexpr std::int32_t kInvalidLevelCode = 31;
constexpr std::int32_t kCallTimedOutCode = 72;

}  // namespace

ProgrammingTargetContext& programming_target_context() {
  static UnitState<ProgrammingTargetContext> state;
  return *state;
}

bool cypress4_srom_call(std::uint32_t argument, std::uint32_t request) {
  const arm::armDeviceSettingsType& device = arm::arm_device_settings();
  const bool algorithm_running = programming_target_context().running_algorithm_loaded;
  const std::uint32_t ram = arm::current_core_settings().ram_load_address;
  arm::arm_write_data_long(device.cypress4_sysarg_address, argument);
  const std::uint16_t saved = arm::arm_read_data_word(ram);
  if (!algorithm_running) arm::arm_start_idle_loop_in_ram();
  arm::arm_write_data_long(device.cypress4_sysreq_address, request);
  const bool done = arm::cypress4_wait_sysreq_done();
  // Only a test: a core still in the idle loop is left running there.
  if (!algorithm_running) arm::arm_test_for_freeze();
  arm::arm_write_data_word(ram, saved);
  return done;
}

bool cypress4_load_zero_row_latch() {
  const std::uint32_t block = programming_target_context().buffer_address;
  const std::uint32_t latch_bytes = arm::arm_device_settings().cypress_flash_macro_zero_size;
  arm::arm_write_data_long(block, kLoadRowLatchKey);
  arm::arm_write_data_long(block + 4, latch_bytes - 1);
  for (std::uint32_t i = 0; static_cast<double>(i) < latch_bytes * 0.25; ++i)
    arm::arm_write_data_long(block + 8 + 4 * i, 0);
  return cypress4_srom_call(block, kLoadRowLatchRequest);
}

bool cypress4_write_protection(std::int16_t level) {
  if (level != 1 && level != 2 && level != 4) return true;
  if (level != 1 && !cypress4_load_zero_row_latch()) return false;
  const auto argument = static_cast<std::uint32_t>(level) << 16 | kWriteProtectionKey;
  return cypress4_srom_call(argument, kWriteProtectionRequest);
}

// Level 4 cannot be undone, so a call that never finishes must not pass for done.
void set_chip_protect_level(std::int32_t level) {
  if (arm::arm_device_settings().unsecure_support != kSystemCallDevice) return;
  if (level != 2 && level != 4) {
    write_status_line("Invalid chip protect level. Valid values are 2 (protected mode) or 4 (kill mode)");
    internal_prog_halt(kInvalidLevelCode);
  }
  if (!cypress4_write_protection(static_cast<std::int16_t>(level))) {
    write_status_line("Error - the chip protect system call did not finish.");
    internal_prog_halt(kCallTimedOutCode);
  }
}

}  // namespace kv::prog
