#include "kv/current_core.h"

#include "kv/internal/state_reset.h"

namespace kv {
namespace {

struct CurrentCoreState {
  std::uint32_t core = 1;
};

CurrentCoreState& state() {
  static CurrentCoreState s;
  return s;
}

}  // namespace

std::uint32_t arm_current_core() { return state().core; }
void set_arm_current_core(std::uint32_t core) { state().core = core; }

void internal::reset_current_core() { state() = CurrentCoreState{}; }

}  // namespace kv
