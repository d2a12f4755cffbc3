// The device description's init writes, a core reset through a mode-entry
// register pair, and the idle loop the system calls run in target RAM.
#include <algorithm>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/device_reset.h"

namespace kv::arm {
namespace {

// Both instructions are one halfword long, so saving and restoring a single halfword of RAM is
// enough.
constexpr std::uint16_t kBranchToSelf = 0xE7FE;
constexpr std::uint16_t kWaitForInterrupt = 0xBF30;
// The two-step key of a mode-entry control register.
constexpr std::uint32_t kModeEntryKey1 = 0x5AF0;
constexpr std::uint32_t kModeEntryKey2 = 0xA50F;

}  // namespace

void arm_perform_device_init_writes() {
  const armDeviceSettingsType& device = arm_device_settings();
  // Limits the loop to the array even if the settings were filled by something other than the
  // parser.
  const std::int32_t count =
      std::clamp<std::int32_t>(device.num_init_writes, 0, static_cast<std::int32_t>(kMaxInitWrites));
  for (std::int32_t m = 1; m <= count; ++m) {
    const init_write_type& w = device.init_writes[static_cast<std::size_t>(m)];
    switch (w.size) {
      case 1:
        // Narrow writes keep the low bits: value 0x1234 with size 1 writes 0x34.
        arm_write_data_byte(w.address, static_cast<std::uint8_t>(w.value));
        break;
      case 2:
        arm_write_data_word(w.address, static_cast<std::uint16_t>(w.value));
        break;
      case 4:
        arm_write_data_long(w.address, w.value);
        break;
      default:
        break;
    }
  }
}

// False means that the core uses another kind of reset and nothing was written.
bool arm_core_reset_mode_entry() {
  const core_settings_type& core = current_core_settings();
  if (core.core_reset != core_reset_mode_entry) return false;
  const std::uint32_t control = core.reset_params[0];
  const std::uint32_t key_register = core.reset_params[1];
  const std::uint32_t ram = core.ram_load_address;

  arm_write_data_long(control, arm_read_data_long(control) | 1);
  // The upper half is kept in both key writes: 0x20030000 leads to 0x20035AF0, then 0x2003A50F.
  const std::uint32_t upper = arm_read_data_long(key_register) & 0xFFFF0000u;
  arm_write_data_long(key_register, upper | kModeEntryKey1);
  arm_write_data_long(key_register, upper | kModeEntryKey2);

  const std::uint16_t saved = arm_read_data_word(ram);
  arm_write_data_word(ram, kWaitForInterrupt);
  // Must be set before the core resumes, so that it halts at the reset vector instead of running
  // the firmware.
  arm_enable_reset_vector_catch();
  set_current_pc(ram);
  arm_write_pc();
  arm_resume();
  arm_wait_for_freeze();
  arm_disable_reset_vector_catch();
  // The core has to be halted by now, as it was executing from this address.
  arm_write_data_word(ram, saved);
  return true;
}

// Overwrites a halfword of RAM and returns with the core running. The caller saves that halfword
// beforehand, then halts the core and restores it, as cypress4_srom_call does.
void arm_start_idle_loop_in_ram() {
  const std::uint32_t ram = current_core_settings().ram_load_address;
  arm_write_data_word(ram, kBranchToSelf);
  set_current_pc(ram);
  arm_write_pc();
  arm_resume();
}

}  // namespace kv::arm
