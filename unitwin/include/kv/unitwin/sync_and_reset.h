// Clock measurement, speed setting, the probe contact and the resets into
// background mode, and the power-off when the library unloads.
//
// The measurement, the speed command, the contact and the resets are not
// part of this build yet: each logs its name and "Warning 14517 - Command
// not implemented." and gives its failure result, so that hosts see a
// refused command, never a pretended success.
#pragma once

#include <cstdint>

namespace kv::unitwin {

// Measures the BDC clock with `sync_value` and sends the speed from it.
bool do_sync_and_set_io_delay(std::uint32_t sync_value);
// The measured BDC clock in Hz; 0 without a measurement.
std::uint32_t read_bdc_frequency(std::uint32_t sync_value);
bool SET_SPEED_NO_RESET();
void RESET_CABLE();
bool FORCE_BACKGROUND_MODE();
bool GO_TO_BACKGROUND();

// Powers the target off when the power options ask for it and the open
// port's hardware can switch it.
void power_off_on_exit();

}  // namespace kv::unitwin
