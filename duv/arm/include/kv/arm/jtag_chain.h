// The JTAG TAP chain through the shift queue: reset and measure, the ARM
// JTAG-DP's IDCODE/DPACC/APACC scans with the bypass bits of a daisy chain,
// and the raw JTAG commands of the command language. In SWD mode the reset
// entry point connects over SWD instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::arm {

inline constexpr std::uint8_t kJtagAbort = 0x8;
inline constexpr std::uint8_t kJtagIdcode = 0xE;
inline constexpr std::uint8_t kJtagDpacc = 0xA;
inline constexpr std::uint8_t kJtagApacc = 0xB;

std::uint32_t jtag_ir_length();
std::uint32_t jtag_chain_length();

std::uint32_t get_jtag_tap_num();
std::uint32_t get_jtag_numbits_pre_ir();
bool is_jtag_daisy_chain();
void set_jtag_tap_num_override(std::uint32_t n);
void set_jtag_numbits_pre_ir_override(std::uint32_t n);
void set_jtag_chain_override(bool on);
bool get_jtag_chain_override();

void queue_jtag_ir_shift(std::uint8_t instruction);
// Returns the index of the scan's 3-bit entry.
std::int32_t queue_jtag_dap_scan(bool is_read, std::uint8_t register_bits, std::uint32_t data);
std::uint32_t read_dap_idcode();
void RESET_JTAG_STATE_MACHINE_QUEUED();
std::uint32_t measure_jtag_ir_length();
std::uint32_t measure_jtag_chain_length();

bool arm_begin_raw_jtag_mode();
void jtag_shift_ir_hex(std::uint32_t bit_count, std::string_view hex_text);
std::string jtag_shift_dr_hex(std::uint32_t bit_count, std::string_view hex_text);
void jtag_idle_clocks(std::uint32_t n);
bool arm_end_raw_jtag_mode();

}  // namespace kv::arm
