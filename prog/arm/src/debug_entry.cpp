/*
 * Halts the first core through the entry routine that fits its core type and remembers whether
 * that worked. force_background_mode_on_core() selects the core, dispatches on its type and stores
 * the outcome, which halt_failed() reports until the next attempt. The table reset separately puts
 * the first core's runtime record back to its unconnected start values.
 */
#include "kv/prog/arm/debug_entry.h"

#include <string>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/armv8.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/current_core.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::prog {
namespace {

struct EntryState {
  bool halt_failed = false;
};

EntryState& entry_state() {
  static UnitState<EntryState> state;
  return *state;
}

// A core type without a case returns false and so counts as a failed halt.
bool enter_by_family(arm::arm_core_type type) {
  const auto call = [](const char* name, bool (*entry)()) {
    // Logged before the call, so a log that ends here still names the routine that was entered.
    debug_log(std::string("About to call ") + name);
    return entry();
  };
  switch (type) {
    case arm::cortex_A:
      return call("CA_force_background_mode", CA_force_background_mode);
    case arm::cortex_A57:
    case arm::cortex_A53:
      return call("CA5x_force_background_mode", arm::CA5x_force_background_mode);
    case arm::corvu2:
      return call("CORVU_force_background_mode", arm::CORVU_force_background_mode);
    case arm::cortex_M0plus:
    case arm::cortex_M3:
    case arm::cortex_M4:
    case arm::cortex_M7:
    case arm::cortex_M0:
      return call("CM_force_background_mode", CM_force_background_mode);
    default:
      return false;
  }
}

}  // namespace

bool halt_failed() { return entry_state().halt_failed; }

bool force_background_mode_on_core() {
  arm::invalidate_core_debug_state();
  select_core(1);
  debug_log("force_background_mode on core " + std::to_string(arm_current_core()));
  // The settings are read after select_core(1), so the type is that of the selected core.
  const bool halted = enter_by_family(arm::current_core_settings().core_type);
  // Written on every attempt, so a later success clears an earlier failure.
  entry_state().halt_failed = !halted;
  return halted;
}

// Only the first record: the other cores' records keep what they had.
void reset_core_state_table() {
  arm::coreRunTimeVariablesType& first = arm::core_runtime(1);
  first.mode_arch_state = arm::Armv8_DEBUG_AARCH;
  first.raised_to_el3 = false;
  first.debug_aarch = arm::Armv8_AARCH64;
  first.user_aarch = arm::Armv8_AARCH64;
  first.processor_state = arm::NotConnected;
}

void do_nothing_stub() {}

}  // namespace kv::prog
