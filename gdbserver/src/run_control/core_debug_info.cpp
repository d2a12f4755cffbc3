/*
 * Keeps one debug record per core index and hands out references, so callers change the shared
 * state in place.
 */
#include "kv/gdbserver/core_debug_info.h"

#include <array>

#include "kv/gdbserver/target_settings.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

using Records = std::array<CoreDebugInfo, kCoreDebugRecords>;

Records& records() {
  static UnitState<Records> s;
  return *s;
}

bool in_range(std::int32_t core) { return core >= 0 && core < kCoreDebugRecords; }

}  // namespace

CoreDebugInfo& core_debug_info(std::int32_t core) {
  // An index out of range gets record 1 instead of reading past the array.
  return records()[static_cast<std::size_t>(in_range(core) ? core : 1)];
}

CoreDebugInfo& current_core_debug_info() { return core_debug_info(current_core()); }

void reset_core_debug_info(std::int32_t core) {
  // Without this check, the fallback would clear record 1 for a bad index.
  if (in_range(core)) core_debug_info(core) = CoreDebugInfo{};
}

void reset_all_core_debug_info() { records().fill(CoreDebugInfo{}); }

}  // namespace kv::gdbserver
