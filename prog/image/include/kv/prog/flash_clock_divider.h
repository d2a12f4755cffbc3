// The clock-divider value of the two flash controller kinds whose flash
// clock comes from the core clock: half of it, or all of it.
#pragma once

#include <cstdint>

namespace kv::prog {

// floor(MHz - 0.6), 0 up to 1.6 MHz; the constants are compared in extended
// precision, so a clock of exactly 1.6 MHz (above 1.6 as a double) gives 1.
std::uint16_t flash_clock_divider_from_frequency(std::int32_t clock_hz, bool full_clock);

}  // namespace kv::prog
