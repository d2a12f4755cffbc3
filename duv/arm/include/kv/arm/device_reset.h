// Device-level services of the connect and reset sequences: driving the
// hard (probe reset line) and soft (AIRCR, MDM-AP) resets, debug and reset
// vector catch on one or all cores, the device description's init writes,
// a core reset through a mode-entry register pair, and the system calls of
// devices whose SROM API needs an idle loop in target RAM.
#pragma once

#include <cstdint>

#include "kv/arm/arm_core_model.h"

namespace kv::arm {

inline constexpr std::uint8_t kResetLineBit = 0x08;

void arm_drive_reset(reset_type kind, reset_drive_type drive);
void arm_enable_reset_vector_catch();
void arm_disable_reset_vector_catch();
void arm_enable_debug_and_vector_catch();
void arm_perform_device_init_writes();
bool arm_core_reset_mode_entry();
void arm_start_idle_loop_in_ram();
// FALSE when the request bits did not clear within one second.
bool cypress4_wait_sysreq_done();
// FALSE when the system call did not finish in time.
bool cypress4_srom_call(std::uint32_t argument, std::uint32_t request);
bool cypress4_set_pump_frequency();
// FALSE also when the status call did not finish.
bool cypress4_is_protected();
// Only level 1 makes a call; any other level does nothing and gives FALSE.
bool cypress4_write_protection(std::uint32_t level);

}  // namespace kv::arm
