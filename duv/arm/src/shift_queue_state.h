// The one instance of the shift queue and its result registers.
#pragma once

#include <array>

#include "kv/arm/shift_packet_sink.h"
#include "kv/arm/shift_queue.h"

namespace kv::arm::arm_detail {

struct ShiftQueueState {
  std::array<data_xchng_data_type, kShiftQueueSize> entries{};
  std::int32_t queue_count = 0;
  std::int32_t last_flush_count = 0;
  std::int32_t last_decoded_index = -1;
  std::uint32_t capture32 = 0;
  std::uint32_t dap_read_value = 0;
  std::uint32_t dap_read_high_bits = 0;
  std::uint32_t swd_result_data = 0;
  std::uint32_t swd_result_status = 0;
  std::uint16_t jtag_result16 = 0;
  bool memory_error_flag = false;
};

ShiftQueueState& queue_state();

// Bits 0..7 of a byte in reverse order.
std::uint8_t reverse_bits(std::uint8_t b);

}  // namespace kv::arm::arm_detail
