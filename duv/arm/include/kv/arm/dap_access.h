// Debug-port and access-port access over SWD or JTAG: DP/AP registers, the
// MEM-AP's CSW cache and word access, the sticky-error check that turns a
// failed bus access into memory_error_flag, debug power-up, power-down and
// reset, the Cortex-A instruction/DCC channels and the JTAG-AP byte FIFO.
#pragma once

#include <cstdint>

namespace kv::arm {

// DP registers.
inline constexpr std::uint8_t kDpIdcode = 0x0;  // ABORT when written
inline constexpr std::uint8_t kDpAbort = 0x0;
inline constexpr std::uint8_t kDpCtrlStat = 0x4;
inline constexpr std::uint8_t kDpSelect = 0x8;
inline constexpr std::uint8_t kDpRdbuff = 0xC;
// MEM-AP and JTAG-AP registers.
inline constexpr std::uint8_t kApCsw = 0x00;
inline constexpr std::uint8_t kApTar = 0x04;
inline constexpr std::uint8_t kApPortsel = 0x04;
inline constexpr std::uint8_t kApDrw = 0x0C;
inline constexpr std::uint8_t kApFifo1 = 0x10;
inline constexpr std::uint8_t kApFifo2 = 0x14;
inline constexpr std::uint8_t kApBase = 0xF8;
inline constexpr std::uint8_t kApIdr = 0xFC;

inline constexpr std::uint32_t kCdbgPwrUpReq = 0x10000000;
inline constexpr std::uint32_t kCdbgPwrUpAck = 0x20000000;
inline constexpr std::uint32_t kCdbgRstReq = 0x04000000;
inline constexpr std::uint32_t kCdbgRstAck = 0x08000000;
inline constexpr std::uint32_t kStickyErr = 0x20;
inline constexpr std::uint32_t kStickyClearMask = 0x32;
inline constexpr std::uint32_t kAbortClearAll = 0x1E;
inline constexpr std::uint32_t kAbortDapAbort = 0x01;
inline constexpr int kCaChannelPolls = 50;

enum SwdTransferKind : std::uint8_t { swd_dp_write = 0, swd_ap_write = 1, swd_dp_read = 2, swd_ap_read = 3 };

bool debug_powered();
bool debug_mode_off();
// What every family's debug enable records once halting debug is on: the
// current core is debug-enabled and debug mode is no longer off.
void note_debug_enabled();

std::uint32_t extract_dap_read_data(std::uint32_t high_bits, std::uint32_t raw);
std::uint8_t swd_request_byte(SwdTransferKind kind, std::uint8_t register_bits, std::uint32_t data);
std::int32_t queue_swd_transfer(SwdTransferKind kind, std::uint8_t register_bits, std::uint32_t data);

std::uint32_t read_dp_register(std::uint8_t address);
// Queued; decoding up to the returned index leaves the register in dap_read_value.
std::int32_t queue_dp_register_read(std::uint8_t address);
void write_dp_register(std::uint8_t address, std::uint32_t value);
std::int32_t queue_ap_register_read(std::uint8_t ap, std::uint8_t register_address);
std::uint32_t read_ap_register(std::uint8_t ap, std::uint8_t register_address);
void write_ap_register(std::uint8_t ap, std::uint8_t register_address, std::uint32_t value);
void write_ap_csw(std::uint32_t value);
std::uint32_t set_ap_csw_access_size(std::uint32_t size, bool auto_increment);

// SWD: the last decoded read's acknowledge is neither OK nor FAULT (WAIT
// after every retry, or no valid answer at all). Always FALSE in JTAG mode.
bool swd_protocol_error();

bool check_debug_module_powered_on();
bool request_debug_power_up();
void request_debug_mode_off();
// TRUE when the debug port acknowledged the reset request.
bool request_debug_mode_reset();

// Queued; returns the index of the flagged CTRL/STAT entry (0 for the vector core).
std::int32_t queue_sticky_error_check();

// MEM-AP word access on the current core's AP (32-bit, no increment).
std::uint32_t mem_ap_read_word(std::uint32_t address);
void mem_ap_write_word(std::uint32_t address, std::uint32_t value);

void arm_write_debug_register(std::uint32_t address, std::uint32_t value);
std::uint32_t arm_read_debug_register(std::uint32_t address);
// arm_read_debug_register queued: decoding up to the returned index leaves the
// read in dap_read_value (extract_dap_read_data gives the word); -1 for a
// core without debug registers here, whose reads give 0.
std::int32_t queue_debug_register_read(std::uint32_t address);

// Cortex-A (ARMv7) channels; a wait that runs out raises EInstructionTimeout.
std::uint32_t CA_read_dcc();
void CA_write_dcc(std::uint32_t value);
void CA_execute_instruction(std::uint32_t opcode);
void CA_unlock_os_lock();

// The vector core's JTAG-AP.
void jtag_ap_select();
void jtag_ap_shift_ir(std::uint32_t bit_count, std::uint32_t value);
void jtag_ap_shift_dr(std::uint32_t bit_count, std::uint64_t value);
std::uint32_t jtag_ap_shift_dr_read(std::uint32_t bit_count, std::uint32_t value);

}  // namespace kv::arm
