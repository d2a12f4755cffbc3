#pragma once

#include "kv/arm/dap_access.h"

namespace kv::arm::arm_detail {

struct DapState {
  bool debug_powered = false;
  bool debug_mode_off = false;
};

DapState& dap_state();

// Parity of the 32 data bits of an SWD write: folded down to four bits, whose
// parity the constant holds bit by bit.
inline std::uint8_t swd_parity(std::uint32_t v) {
  v ^= v >> 16;
  v ^= v >> 8;
  v ^= v >> 4;
  return static_cast<std::uint8_t>((0x6996u >> (v & 0xFu)) & 1u);
}

// One DPACC/APACC scan whose first data entry carries `flags`; the index of its 3-bit entry.
std::int32_t queue_dap_scan_flagged(bool is_read, std::uint8_t register_bits, std::uint32_t data,
                                    std::uint16_t flags);

}  // namespace kv::arm::arm_detail
