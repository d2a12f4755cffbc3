// The ARM back end's current core number (1-based, starts at 1), to which
// every back-end operation applies. The back end owns what a switch involves
// (it installs its switch through set_arm_select_core_hook); the shared units
// only read the number.
#pragma once

#include <cstdint>

namespace kv {

std::uint32_t arm_current_core();
void set_arm_current_core(std::uint32_t core);

}  // namespace kv
