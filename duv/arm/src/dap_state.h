#pragma once

#include "kv/arm/dap_access.h"

namespace kv::arm::arm_detail {

struct DapState {
  bool debug_powered = false;
  bool debug_mode_off = false;
};

DapState& dap_state();

// One DPACC/APACC scan whose first data entry carries `flags`; the index of its 3-bit entry.
std::int32_t queue_dap_scan_flagged(bool is_read, std::uint8_t register_bits, std::uint32_t data,
                                    std::uint16_t flags);

}  // namespace kv::arm::arm_detail
