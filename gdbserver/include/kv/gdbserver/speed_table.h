// The shift frequency the user asks for (-speed=n, kHz) as the divider
// settings of each probe family.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/gdbserver/target_settings.h"

namespace kv::gdbserver {

inline constexpr std::uint32_t kDefaultSpeedKhz = 5000;

// kHz as an integer; a text that is no number, and 0, count as 5000 kHz. A negative
// number is taken as its unsigned 32-bit pattern, so it is above every limit.
std::uint32_t speed_khz_of(std::string_view text);

// Sets the five clock settings that depend on the speed; the on-board JTAG
// clock keeps its value.
void apply_speed(std::uint32_t khz, ClockSettings& clocks);

}  // namespace kv::gdbserver
