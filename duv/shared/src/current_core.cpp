#include "kv/current_core.h"

#include "kv/unit_state.h"

namespace kv {
namespace {

struct CurrentCoreState {
  std::uint32_t core = 1;
  std::int32_t core_count = 1;
  ArmSelectCoreHook select_core_hook;
};

CurrentCoreState& state() {
  static UnitState<CurrentCoreState> s;
  return *s;
}

}  // namespace

std::uint32_t arm_current_core() { return state().core; }
std::uint32_t get_current_core() { return state().core; }
std::uint32_t get_debug_info_core() { return state().core; }
std::int32_t get_core_count() { return state().core_count; }
void set_core_count(std::int32_t n) { state().core_count = n; }

// The number moves first: the back end's reload reads the new core's registers.
void select_core(std::uint8_t n) {
  CurrentCoreState& s = state();
  if (s.core_count < 2 || n < 1 || n > s.core_count || std::uint32_t{n} == s.core) return;
  const std::uint32_t previous = s.core;
  s.core = n;
  if (!s.select_core_hook) return;
  try {
    s.select_core_hook(n);
  } catch (...) {
    s.core = previous;
    throw;
  }
}

void set_arm_select_core_hook(ArmSelectCoreHook hook) { state().select_core_hook = std::move(hook); }

ScopedCurrentCore::ScopedCurrentCore() : core_(state().core) {}

// A back end that cannot switch back keeps the core it has; a destructor
// cannot pass the failure on.
ScopedCurrentCore::~ScopedCurrentCore() {
  try {
    select_core(static_cast<std::uint8_t>(core_));
  } catch (...) {
  }
}

}  // namespace kv
