#include "kv/current_core.h"

#include "kv/unit_state.h"

namespace kv {
namespace {

struct CurrentCoreState {
  std::uint32_t core = 1;
  std::uint32_t engine_core = 1;
  std::uint32_t debug_info_core = 1;
  std::int32_t core_count = 1;
  ArmSelectCoreHook select_core_hook;
};

CurrentCoreState& state() {
  static UnitState<CurrentCoreState> s;
  return *s;
}

}  // namespace

std::uint32_t arm_current_core() { return state().core; }
void set_arm_current_core(std::uint32_t core) { state().core = core; }

std::uint32_t get_current_core() { return state().engine_core; }
std::uint32_t get_debug_info_core() { return state().debug_info_core; }
std::int32_t get_core_count() { return state().core_count; }
void set_core_count(std::int32_t n) { state().core_count = n; }

void select_core(std::uint8_t n) {
  CurrentCoreState& s = state();
  if (s.core_count < 2 || n < 1 || n > s.core_count || std::uint32_t{n} == s.engine_core) return;
  if (s.select_core_hook)
    s.select_core_hook(n);
  else
    s.core = n;
  s.engine_core = n;
  s.debug_info_core = n;
}

void set_arm_select_core_hook(ArmSelectCoreHook hook) { state().select_core_hook = std::move(hook); }

ScopedCurrentCore::ScopedCurrentCore()
    : core_(state().core), engine_core_(state().engine_core), debug_info_core_(state().debug_info_core) {}

ScopedCurrentCore::~ScopedCurrentCore() {
  CurrentCoreState& s = state();
  s.core = core_;
  s.engine_core = engine_core_;
  s.debug_info_core = debug_info_core_;
}

}  // namespace kv
