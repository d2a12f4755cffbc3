// The probe's own commands that the exports reach: its memory words, the
// target supply reading and the background-debug line. Each runs until
// HS_GOOD and raises CommandException through it on a failed link;
// hardware that lacks a command gets a debug-log line and the fixed result.
#pragma once

#include <cstdint>
#include <optional>

namespace kv::unitwin {

inline constexpr std::uint32_t kCableControlWord = 254;
inline constexpr std::uint16_t kBackgroundLineBit = 0x1000;

// Not on the stand-alone programmer or the probe-firmware library: 0.
std::uint16_t READ_CABLE_WORD(std::uint32_t address);
void WRITE_CABLE_WORD(std::uint32_t address, std::uint16_t value);
// The supply reading (255 = 5 V); nothing where the hardware has none.
std::optional<std::uint8_t> read_supply_reading();
// 255 where none can be read, as hosts expect.
std::uint8_t READ_VOLTAGE();
// A supply reading below 1 V; a supply that cannot be read is not known to be off.
bool target_known_unpowered();
// Firmware below 3.30 lacks the line command: bit 12 of cable word 254.
void drive_bgnd_low();
void drive_bgnd_tristate();

}  // namespace kv::unitwin
