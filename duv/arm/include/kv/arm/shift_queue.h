// The one queue of shift entries through which the back end reaches a
// target. JTAG entry: up to 16 TCK cycles of TMS/TDI bits; SWD entry: one
// whole transfer. Writes only append; an operation that needs a value
// flushes and decodes up to the entry it needs, then reads the result registers.
#pragma once

#include <cstdint>

#include "kv/packed.h"

namespace kv::arm {

struct KV_PACKED data_xchng_data_type {
  std::uint8_t bit_count;  // JTAG: TCK cycles; SWD: request byte, after the flush the status byte
  std::uint16_t tdi_bits;  // JTAG: TDI, after the flush the TDO capture; SWD: data 31..16, after: 15..0
  std::uint16_t tms_bits;  // JTAG: TMS; SWD: data 15..0, after the flush 31..16
  bool no_capture;
  std::uint16_t result_flags;
};
KV_CHECK_RECORD(data_xchng_data_type, 8);
KV_CHECK_OFFSET(data_xchng_data_type, tdi_bits, 1);
KV_CHECK_OFFSET(data_xchng_data_type, tms_bits, 3);
KV_CHECK_OFFSET(data_xchng_data_type, no_capture, 5);
KV_CHECK_OFFSET(data_xchng_data_type, result_flags, 6);

inline constexpr std::int32_t kShiftQueueSize = 80000;
// decode_up_to value that decodes everything; -1 decodes nothing.
inline constexpr std::int32_t kDecodeAll = 80001;
inline constexpr std::int32_t kDecodeNone = -1;
inline constexpr std::int32_t kQueueFull = -1;

// Decode flags.
inline constexpr std::uint16_t kFlagCapture32 = 0x10;
inline constexpr std::uint16_t kFlagCapture16 = 0x20;
inline constexpr std::uint16_t kFlagStickyCheck = 0x40;
inline constexpr std::uint16_t kFlagJtagDapRead = 0x800;
inline constexpr std::uint16_t kFlagSwdRead = 0x1000;
// The first data entry of a DPACC/APACC scan: its capture starts with the 3-bit acknowledge.
inline constexpr std::uint16_t kFlagJtagAck = 0x2000;

// JTAG acknowledge of a DPACC/APACC scan.
inline constexpr std::uint16_t kJtagAckOk = 0b010;
inline constexpr std::uint16_t kJtagAckWait = 0b001;

// Sends of a flush whose transfers the target keeps answering WAIT; then
// the stalled transfer is aborted (DAPABORT) and the flush fails.
inline constexpr int kWaitRetries = 8;

// SWD acknowledge as the status byte carries it (bits 5 to 7).
inline constexpr std::uint32_t kSwdAckOk = 0x20;
inline constexpr std::uint32_t kSwdAckWait = 0x40;
inline constexpr std::uint32_t kSwdAckFault = 0x80;

// Each returns the new entry's index, or kQueueFull (the entry is dropped,
// "Error : PPCIO KVINTERFACE 550011 Queue has been exceeded." is shown and
// the probe handshake turns bad).
std::int32_t queue_jtag_shift(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count,
                              std::uint16_t result_flags);
std::int32_t queue_jtag_shift_no_capture(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count,
                                         std::uint16_t result_flags);
std::int32_t queue_swd_entry(std::uint8_t request, std::uint32_t data32, std::uint16_t result_flags);
std::int32_t queue_swd_entry_no_capture(std::uint8_t request, std::uint32_t data32,
                                        std::uint16_t result_flags);

// After every send the acknowledge of every transfer is checked: a WAIT
// sends the transfers again from the waited one on (up to kWaitRetries sends
// in all); a lost link, a transfer without a valid acknowledge or a WAIT that
// does not end fails the flush. Decoding a failed flush sets memory_error_flag.
void flush_queue(std::int32_t decode_up_to);
bool last_flush_failed();
std::int32_t decode_queue_results(std::int32_t up_to);
bool queue_nearly_full();
void flush_queue_if_nearly_full();

void jtag_shift16_and_read(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count);
void jtag_shift_and_flush(std::uint16_t tms, std::uint16_t tdi, std::uint8_t bit_count);

// Uploads the preset patterns (only where presets are used).
void send_shift_pattern_table();
// Every core's debug-enabled flag and cached CSW cleared.
void invalidate_core_debug_state();

std::uint8_t read_port_register(std::uint32_t address);
void write_port_register(std::uint32_t address, std::uint8_t value);
bool is_arm_cable_detected();

// Queue state and result registers.
std::int32_t queue_count();
std::int32_t last_flush_count();
std::int32_t last_decoded_index();
const data_xchng_data_type& shift_queue_entry(std::int32_t index);
std::uint32_t capture32();
std::uint32_t dap_read_value();
void set_dap_read_value(std::uint32_t value);
std::uint32_t dap_read_high_bits();
std::uint32_t swd_result_data();
std::uint32_t swd_result_status();
std::uint16_t jtag_result16();
bool memory_error_flag();
void set_memory_error_flag(bool value);

// The preset slots, 64..95.
struct ShiftPreset {
  std::uint16_t tdi;
  std::uint16_t tms;
  std::uint8_t bit_count;
};
inline constexpr std::uint8_t kFirstPresetSlot = 64;
inline constexpr std::uint8_t kFirstTmsPresetSlot = 80;
inline constexpr std::uint8_t kPresetSlotCount = 32;
const ShiftPreset& preset_slot(std::uint8_t slot);
// Whether the current link takes preset slots.
bool presets_in_use();

}  // namespace kv::arm
