// Steps of the Cortex-M connect sequence that another library's form of the
// sequence (the programming library's) takes over unchanged.
#pragma once

#include <cstdint>
#include <span>

#include "kv/arm/arm_core_model.h"
#include "kv/probe/back_end_commands.h"

namespace kv::arm {

// Tells the probe how to start the core; `reply` takes what the mode answers.
void send_run_mode_command(probe::ProbeRunMode mode, std::span<std::uint8_t> reply);
// The user's reset entry: the word at boot base + 4 without its Thumb bit.
std::uint32_t user_reset_entry();
// Debug power-up in at most two tries, with the hard reset held low around
// each try when the device wants that.
bool debug_power_up_with_reset(hard_reset_type reset);

}  // namespace kv::arm
