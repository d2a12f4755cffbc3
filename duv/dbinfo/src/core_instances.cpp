/*
 * Hands out the debug-information instance of a core, made on first request and kept in a map
 * under the core's number. Debug records and object records are cleared separately, and each
 * clearing also resets the cursors that pointed into the freed records.
 */
#include <map>
#include <memory>

#include "kv/current_core.h"
#include "kv/dbinfo/internal/core_instance.h"
#include "kv/unit_state.h"

namespace kv::dbinfo::internal {
namespace {

struct CoreInstancesState {
  std::map<std::uint32_t, std::unique_ptr<CoreInstance>> instances;
};

CoreInstancesState& state() {
  static UnitState<CoreInstancesState> s;
  return *s;
}

}  // namespace

std::uint32_t CoreInstance::clear_debug_records() {
  const std::uint32_t names_freed = records.clear();
  cursors.symbol_chain = cursors.symbol = nullptr;
  cursors.address = nullptr;
  cursors.type = nullptr;
  cursors.type_more = nullptr;
  cursors.line = nullptr;
  evaluation.symbol = evaluation.map_symbol = nullptr;
  evaluation.type_extension = nullptr;
  evaluation.type_record = nullptr;
  return names_freed;
}

void CoreInstance::clear_object_records() {
  objects.clear();
  cursors.object = nullptr;
}

CoreInstance& core_instance(std::uint32_t core) {
  // Core 0 shares the instance of core 1. The subscript adds a nil entry for a new number, which
  // the next line fills through the reference.
  std::unique_ptr<CoreInstance>& instance = state().instances[core == 0 ? 1 : core];
  if (!instance) instance = std::make_unique<CoreInstance>();
  return *instance;
}

CoreInstance& current_core_instance() { return core_instance(get_debug_info_core()); }

}  // namespace kv::dbinfo::internal
