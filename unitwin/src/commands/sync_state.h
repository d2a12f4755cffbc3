// The measurement's state, shared by the sync and the speed routines.
#pragma once

#include <cstdint>

#include "kv/unitwin/sync_and_speed.h"

namespace kv::unitwin {

struct SyncState {
  std::uint32_t sync_result = 0;
  std::uint32_t probe_timer_hz = 0;
  bool sync_ok = false;
  std::uint32_t last_measured_hz = 0;
  std::uint32_t io_fpga = 0;
  std::uint32_t io_freq_khz = 0;
};

SyncState& sync_state();

}  // namespace kv::unitwin
