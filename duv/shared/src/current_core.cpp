#include "kv/current_core.h"

#include "kv/unit_state.h"

namespace kv {
namespace {

struct CurrentCoreState {
  std::uint32_t core = 1;
};

CurrentCoreState& state() {
  static UnitState<CurrentCoreState> s;
  return *s;
}

}  // namespace

std::uint32_t arm_current_core() { return state().core; }
void set_arm_current_core(std::uint32_t core) { state().core = core; }

}  // namespace kv
