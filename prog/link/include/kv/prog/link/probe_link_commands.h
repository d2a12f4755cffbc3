// The probe commands this library adds to the shared byte protocol: the
// shift-speed code last set, a word written to probe memory, a data block
// the probe checks, and the reset of a stand-alone programmer link.
#pragma once

#include <cstdint>
#include <span>

namespace kv::prog {

// The code last given to set_tethra_hw_shift_speed.
std::uint32_t get_hw_shift_speed();
// USB probe: sent until the handshake holds (a lost one ends the step with
// 45). A programmer has no probe memory: nothing is sent, the debug log says so.
void WRITE_CABLE_WORD(std::uint32_t address, std::uint16_t value);
// The same word write without the debug log (the firmware update's form).
void write_probe_word_until_good(std::uint32_t address, std::uint16_t value);
// TRUE when the probe answers the XOR of the block, which `checksum` receives.
// An empty block sends nothing and fails.
bool send_checked_block(std::span<const std::uint8_t> block, std::uint8_t& checksum);
// Sends nothing; its name in the debug log marks the step.
void HALBERDPRO_INITIALIZATION();
// Fresh packet positions and the interface version read again, under a
// 5 s reply time-out; a serial programmer that does not identify itself is
// reset first.
void RESET_HALBERDPRO();

}  // namespace kv::prog
