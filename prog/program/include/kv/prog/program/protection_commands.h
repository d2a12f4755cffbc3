// The commands that change the device's protection: UN unlocks the flash
// with the data the running algorithm gives (command 34), CP sets the chip
// protect level.
#pragma once

#include <cstdint>

namespace kv::prog::program {

void unlock_flash();

// True when `command` is UN or CP, after running it.
bool run_protection_command(std::uint16_t command);

inline constexpr std::int32_t kUnlockTimedOut = 73;
inline constexpr std::int32_t kUnlockFailed = 82;
// The most unlock data the engine takes from the algorithm's buffer.
inline constexpr std::uint32_t kUnlockDataLimit = 16384;

}  // namespace kv::prog::program
