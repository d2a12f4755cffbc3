/*
 * Keeps one debug record per core and hands it out by reference, so callers change the shared
 * record itself.
 */
#include "kv/gdbserver/core_debug_info.h"

#include "kv/gdbserver/target_settings.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

PerCore<CoreDebugInfo>& records() {
  static UnitState<PerCore<CoreDebugInfo>> s;
  return *s;
}

std::size_t index_of(std::int32_t core) {
  // A number outside 1..15 means the current core: 16 with current core 3 gives index 2.
  if (core < 1 || core > kMaxCores) core = current_core();
  return core < 1 ? 0 : static_cast<std::size_t>(core - 1);
}

}  // namespace

CoreDebugInfo& core_debug_info(std::int32_t core) { return records()[index_of(core)]; }

void reset_core_debug_info(std::int32_t core) { core_debug_info(core) = CoreDebugInfo{}; }

}  // namespace kv::gdbserver
