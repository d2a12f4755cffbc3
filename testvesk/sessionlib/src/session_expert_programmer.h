// The host menu's programmer entries: the expert-mode programmer, which
// opens the device's interactive programming library to reset the target
// and load its flash algorithm, and the programming-options form.
#pragma once

#include <cstdint>

namespace kv::sessionlib {

inline constexpr std::uint32_t kExpertProgrammerEntry = 1;
inline constexpr std::uint32_t kProgrammingOptionsEntry = 2;

// Handler of "Start Expert Mode Programmer..." (user value 1) and of the
// options entry (2); nothing while the session closes.
void expert_mode_programmer(std::uint32_t user_value, std::uint32_t handle);

// The device names an interactive programming library that the support folder holds.
bool expert_programmer_available();

}  // namespace kv::sessionlib
