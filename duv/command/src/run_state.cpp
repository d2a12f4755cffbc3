/*
 * Keeps the flags that run, step and stop code hand to one another in a single UnitState record.
 * The plain accessors read or change that record directly. The stopped-on-breakpoint flag is
 * looked up through the current core at each call, so the intended core must be selected first.
 */
#include "run_state.h"

#include <array>

#include "kv/arm/arm_core_model.h"
#include "kv/command/run_commands.h"
#include "kv/current_core.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

struct RunState {
  bool step_over_start_breakpoint = true;
  bool last_step_completed = false;
  std::array<bool, arm::kMaxCores + 1> stopped_on_breakpoint{};
  LeftInTarget left_in_target;
};

RunState& state() {
  static UnitState<RunState> s;
  return *s;
}

// A core number above kMaxCores uses slot 0, which keeps the index within the array.
bool& stopped_flag_of_current_core() {
  const std::uint32_t core = arm_current_core();
  return state().stopped_on_breakpoint[core <= arm::kMaxCores ? core : 0];
}

}  // namespace

bool step_over_start_breakpoint() { return state().step_over_start_breakpoint; }
void set_step_over_start_breakpoint(bool on) { state().step_over_start_breakpoint = on; }

bool stopped_on_breakpoint() { return stopped_flag_of_current_core(); }
void set_stopped_on_breakpoint(bool stopped) { stopped_flag_of_current_core() = stopped; }

bool last_step_completed() { return state().last_step_completed; }
void set_last_step_completed(bool completed) { state().last_step_completed = completed; }

LeftInTarget& left_in_target() { return state().left_in_target; }

}  // namespace kv::command
