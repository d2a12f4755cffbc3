// The target's background debug controller (BDC) commands. On a USB probe
// or a stand-alone programmer each command goes out once as a probe script
// (7, 29, then operation pairs) and a failure shows in HS_ERROR; on the
// parallel cable the command byte and its operands go to the cable directly
// and run until HS_GOOD, which raises CommandException on a failed link.
// Target memory is big-endian; an address above 0xFFFF is refused with
// CommandException, never cut. A script whose exchange failed ends the
// command through HS_GOOD; with the handshake check off its read answers 0,
// never an older value.
#pragma once

#include <cstdint>

namespace kv::unitwin {

inline constexpr std::uint32_t kLastTargetAddress = 0xFFFF;

// BDC status and control register bits.
inline constexpr std::uint8_t kBdcEnable = 0x80;
inline constexpr std::uint8_t kBdcActive = 0x40;
inline constexpr std::uint8_t kBdcClockSelect = 0x08;

std::uint8_t READ_DATA_BYTE(std::uint32_t address);
std::uint16_t READ_DATA_WORD(std::uint32_t address);
std::uint16_t READ_PROG_WORD(std::uint32_t address);
std::uint32_t READ_DATA_LONG(std::uint32_t address);
void WRITE_DATA_BYTE(std::uint32_t address, std::uint8_t value);
void WRITE_DATA_WORD(std::uint32_t address, std::uint16_t value);
void WRITE_DATA_LONG(std::uint32_t address, std::uint32_t value);
// Through the probe's block commands (7, 4 / 7, 5) when the fast-block
// capability of the contact allows them and the target is stopped with a
// reset vector that does not read 0; otherwise byte by byte. Writes touching
// 16..79 always go byte by byte.
void GET_DATA_BYTE_BLOCK(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer);
void PUT_DATA_BYTE_BLOCK(std::uint32_t address, std::uint32_t count, const std::uint8_t* buffer);

// Two status readings (the first in the high byte) on a probe; one on the cable.
std::uint16_t READ_STATUS();
std::uint8_t read_status();
void WRITE_CONTROL(std::uint8_t value);
std::uint16_t read_breakpoint();
void write_breakpoint(std::uint16_t address);

// The library's images of the target's registers.
struct CpuRegisterImages {
  std::uint16_t pc = 0;
  std::uint16_t sp = 0;
  std::uint8_t a = 0;
  std::uint8_t h = 0;
  std::uint8_t x = 0;
  // Bits 0..4 C, Z, N, I, H and bit 7 V; bits 5 and 6 always read 1.
  std::uint8_t ccr = 0x60;
};
CpuRegisterImages& cpu_register_images();
// Kept as the six flags: bits 5 and 6 read as 1 whatever was stored.
void set_ccr_image(std::uint8_t value);
void GET_PC();  // PC, then SP
void PUT_PC();
void GET_CPU_THINGS();  // PC and SP, then CCR, A and HX
void PUT_CPU_THINGS();

// With the re-synchronise option the BDC clock is measured again afterwards.
void RESUME();
void SINGLE_STEP();
// The target is in active background mode.
bool TEST_FOR_FREEZE();
// Polls TEST_FOR_FREEZE up to 200 times; a poll of a target known to be
// unpowered counts 26.
bool WAIT_FOR_FREEZE();
// Measures the clock, enables the BDC and selects its clock source by the
// clock-select option.
bool ENABLE_BDM_MODE();
bool GO_TO_BACKGROUND();
// The breakpoint register takes and gives back two patterns; it is restored.
bool check_target_sync_while_stopped();

// The target ran or was reset since the reset vector was last read.
void mark_target_state_changed();
// The long at 0xFFFC is 0, read again only after the target state changed.
bool reset_vector_reads_zero();

}  // namespace kv::unitwin
