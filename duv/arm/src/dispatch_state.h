// The one instance of the per-core dispatch's state.
#pragma once

#include <array>
#include <cstdint>

#include "kv/arm/arm_dispatch.h"

namespace kv::arm::arm_detail {

struct DispatchState {
  // By CoreFamilyKind, `none` excluded; nullptr: no family.
  std::array<CoreFamily*, 4> families{};
  DispatchEngineHooks hooks;
  std::uint64_t timed_run_start = 0;
  std::uint64_t timed_run_stop = 0;
};

DispatchState& dispatch_state();

}  // namespace kv::arm::arm_detail
