// The target commands that belong to no other unit: the block fill, the
// watchdog toggle, the serial-port settings and the version line; and the
// commands a reset script may not run.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::command {

inline constexpr const char* kVersionLine = "Kelvane Norlane       6.83.00";

// FILL start end value (command 11 bytes, 212 words, 213 longwords).
void fill_command(std::int32_t command);
// WATCHDOG: toggles bit 7 of the watchdog control byte when the device has
// such a register; ARM devices have none known (address 0 is the vector
// table), so the command then says so and touches nothing.
void watchdog_command();
void set_watchdog_register_address(std::uint32_t address);
// The byte WATCHDOG writes for the byte it read.
std::uint8_t watchdog_toggled(std::uint8_t control);
// SERIAL port baud parity data stop: checked, nothing else to do here.
void serial_command();
// The commands that run the target and so may not run inside a reset script.
bool refused_in_reset_script(std::int32_t command);

}  // namespace kv::command
