// The target's supply through the hardware that can switch it: the
// stand-alone programmer, and a universal FX probe driven by the USB driver
// kit. Other hardware gets a debug-log line and nothing else.
#pragma once

#include <cstdint>

namespace kv::unitwin {

// Does nothing while the same voltage code is already on.
void poweruptarget(std::uint8_t voltage_code);
void power_down_target();
// The programmer, or a USB probe of the driver kit whose description
// names a "MINI" probe or whose subtype is universal FX.
bool hardware_switches_target_power();

}  // namespace kv::unitwin
