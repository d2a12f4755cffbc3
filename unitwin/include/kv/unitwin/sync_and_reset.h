// The probe contact and the resets into active background mode, and the
// power-off when the library unloads.
//
// The contact wakes the hardware behind the open port, reads the interface
// firmware's revision and sets what depends on it (block transfers from
// 3.20, the cable's slow I/O for 4.0 to 4.3). The reset into background
// tries its methods in turn (the probe's reset line with the background
// line held, the background write to 0x3001, the on-board power cycle, the
// probe's power switch, the user) until the target answers at the measured
// speed with ENBDM and BDMACT set.
#pragma once

#include <cstdint>

#include "kv/short_str.h"

namespace kv::unitwin {

inline constexpr std::uint16_t kResetVectorAddress = 0xFFFE;

void contact_hardware_interface();
// The contact, then the target side: target type 8, on hardware that can
// switch it the target's power with the background line held, the speed.
void RESET_CABLE();

// The target answers at the measured speed, keeps a breakpoint value and is
// in active background mode.
bool verify_target_speed();
bool reset_target_to_background();
bool SET_SPEED_WITH_SYNC();
// The contact, the reset into background, and the PC set from the reset vector.
bool FORCE_BACKGROUND_MODE();

// Powers the target off when the power options ask for it and the open
// port's hardware can switch it.
void power_off_on_exit();

// What the first contact found: the banner is written once per load.
struct ContactFindings {
  bool first_contact_done = false;
  // interface major x 100 + minor, for the firmware update check; 0 when the
  // probe's firmware is not one its images can update.
  std::uint32_t firmware_version_number = 0;
  ShortStr255 firmware_image_name;
  ShortStr255 banner;
};
const ContactFindings& contact_findings();

// The last resort of the reset: the host asks the user to switch the target
// off and on. Without a host link nobody is asked and the answer is 2.
class PowerCyclePrompt {
 public:
  virtual ~PowerCyclePrompt() = default;
  virtual std::int32_t ask_power_cycle(std::int32_t kind) = 0;
};
inline constexpr std::int32_t kTargetNotRespondingPrompt = 2;
std::int32_t ask_power_cycle(std::int32_t kind);

// nullptr: no host link. Returns the previous prompt.
PowerCyclePrompt* set_power_cycle_prompt(PowerCyclePrompt* prompt);

class ScopedPowerCyclePrompt {
 public:
  explicit ScopedPowerCyclePrompt(PowerCyclePrompt& prompt) : previous_(set_power_cycle_prompt(&prompt)) {}
  ~ScopedPowerCyclePrompt() { set_power_cycle_prompt(previous_); }
  ScopedPowerCyclePrompt(const ScopedPowerCyclePrompt&) = delete;
  ScopedPowerCyclePrompt& operator=(const ScopedPowerCyclePrompt&) = delete;

 private:
  PowerCyclePrompt* previous_;
};

}  // namespace kv::unitwin
