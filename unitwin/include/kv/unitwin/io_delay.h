// The communication speed of the background-debug line: the probe's I/O
// delay count, named after its settings key IO_DELAY_CNT. 15 at load; opening
// a port sets it to 0, and the clock measurement sets it from the target.
#pragma once

#include <cstdint>

namespace kv::unitwin {

inline constexpr std::uint16_t kLoadIoDelayCount = 15;

std::uint16_t io_delay_count();
void set_io_delay_count(std::uint16_t count);

}  // namespace kv::unitwin
