#pragma once

#include <cstdint>

namespace kv::arm::arm_detail {

struct JtagChainState {
  std::uint32_t ir_length = 0;
  std::uint32_t chain_length = 0;
  bool override_on = false;
  std::uint32_t tap_num_override = 0;
  std::uint32_t numbits_pre_ir_override = 0;
};

JtagChainState& jtag_state();

// Queues `count` bits of TDI `value` with TMS 0, the TMS bit of the last clock
// set when `exit_on_last`, in entries of at most 16, without capture.
void queue_constant_bits(std::uint32_t count, bool ones, bool exit_on_last);

}  // namespace kv::arm::arm_detail
