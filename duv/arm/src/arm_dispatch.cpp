// Routing of run control, register and breakpoint operations to the current
// core's family, and the halt-after-connect sequence.
#include "dispatch_ops.h"
#include "dispatch_state.h"
#include "kv/arm/shift_queue.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv {
namespace arm_detail {

DispatchState& dispatch_state() {
  static UnitState<DispatchState> s;
  return *s;
}

const CoreFamilyOps& current_family_ops() {
  static const CoreFamilyOps kLacksEverything{};
  const CoreFamily family = family_of_core_type(current_core_settings().core_type);
  if (family == CoreFamily::none) return kLacksEverything;
  return dispatch_state().families[static_cast<std::size_t>(family)];
}

}  // namespace arm_detail

using arm_detail::call_family;
using arm_detail::dispatch_state;

namespace {

// Operations a family has no routine for, whatever its installer hands in.
CoreFamilyOps without_lacking_operations(CoreFamily family, CoreFamilyOps ops) {
  switch (family) {
    case CoreFamily::cortex_m:
      ops.read_core_register64 = nullptr;
      ops.write_core_register64 = nullptr;
      ops.is_arm_instruction_state = nullptr;
      break;
    case CoreFamily::cortex_a:
      ops.read_core_register64 = nullptr;
      ops.write_core_register64 = nullptr;
      ops.read_data_doublelong = nullptr;
      ops.write_data_doublelong = nullptr;
      break;
    case CoreFamily::armv8:
      ops.set_watchpoint = nullptr;
      ops.remove_watchpoint = nullptr;
      break;
    case CoreFamily::vector_core:
      ops.read_core_register64 = nullptr;
      ops.write_core_register64 = nullptr;
      ops.close_core = nullptr;
      ops.is_arm_instruction_state = nullptr;
      ops.enable_reset_vector_catch = nullptr;
      ops.disable_reset_vector_catch = nullptr;
      break;
    case CoreFamily::none:
      break;
  }
  return ops;
}

}  // namespace

CoreFamily family_of_core_type(arm_core_type type) {
  switch (type) {
    case cortex_M0plus:
    case cortex_M3:
    case cortex_M4:
    case cortex_M7:
    case cortex_M0:
      return CoreFamily::cortex_m;
    case cortex_A:
      return CoreFamily::cortex_a;
    case cortex_A57:
    case cortex_A53:
      return CoreFamily::armv8;
    case corvu2:
      return CoreFamily::vector_core;
    case core_unknown:
      break;
  }
  return CoreFamily::none;
}

// Installing a family also makes arm_read_pc the core model's way to read a PC.
void install_core_family(CoreFamily family, const CoreFamilyOps& ops) {
  if (family == CoreFamily::none) return;
  dispatch_state().families[static_cast<std::size_t>(family)] = without_lacking_operations(family, ops);
  set_arm_read_pc_hook(&arm_read_pc);
}

void set_dispatch_engine_hooks(DispatchEngineHooks hooks) { dispatch_state().hooks = std::move(hooks); }

bool arm_test_for_freeze() { return call_family(&CoreFamilyOps::test_for_freeze); }
bool arm_is_target_frozen() { return call_family(&CoreFamilyOps::test_for_freeze); }
bool arm_go_to_background() { return call_family(&CoreFamilyOps::go_to_background); }
bool arm_check_halted_after_vector_catch() {
  return call_family(&CoreFamilyOps::check_halted_after_vector_catch);
}
void arm_resume() { call_family(&CoreFamilyOps::resume); }
void arm_single_step() { call_family(&CoreFamilyOps::single_step); }
bool arm_wait_for_freeze() { return call_family(&CoreFamilyOps::wait_for_freeze); }
std::uint32_t arm_read_pc() { return call_family(&CoreFamilyOps::read_pc); }
void arm_write_pc() { call_family(&CoreFamilyOps::write_pc); }

std::uint64_t arm_read_core_register(std::uint32_t number) {
  return call_family(&CoreFamilyOps::read_core_register, number);
}
std::uint64_t arm_get_core_register(std::uint32_t number) { return arm_read_core_register(number); }
void arm_write_core_register(std::uint32_t number, std::uint64_t value) {
  call_family(&CoreFamilyOps::write_core_register, number, value);
}
void arm_set_core_register(std::uint32_t number, std::uint64_t value) {
  arm_write_core_register(number, value);
}

bool arm_read_core_register64(std::uint32_t number, std::uint64_t& value) {
  bool (*routine)(std::uint32_t, std::uint64_t&) = arm_detail::current_family_ops().read_core_register64;
  return routine ? routine(number, value) : false;
}
bool arm_write_core_register64(std::uint32_t number, std::uint64_t value) {
  return call_family(&CoreFamilyOps::write_core_register64, number, value);
}

void arm_set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) {
  call_family(&CoreFamilyOps::set_hardware_breakpoint, address, comparator);
}
void arm_remove_hardware_breakpoint(std::uint32_t comparator) {
  call_family(&CoreFamilyOps::remove_hardware_breakpoint, comparator);
}
void arm_set_watchpoint(std::uint32_t start, std::uint32_t end, std::uint32_t access_kind,
                        std::uint32_t comparator) {
  call_family(&CoreFamilyOps::set_watchpoint, start, end, access_kind, comparator);
}
bool arm_remove_watchpoint(std::uint32_t comparator) {
  return call_family(&CoreFamilyOps::remove_watchpoint, comparator);
}

bool arm_enable_debug_module() { return call_family(&CoreFamilyOps::enable_debug_module); }
void arm_close_core() { call_family(&CoreFamilyOps::close_core); }
bool arm_is_arm_instruction_state() { return call_family(&CoreFamilyOps::is_arm_instruction_state); }

bool force_background_mode() {
  DebugLogScope trace("DARIVEZE: force_background_mode");
  invalidate_core_debug_state();
  const bool several_cores = arm_device_settings().numcores > 1;
  const std::uint32_t engine_core = get_current_core();
  if (several_cores) select_core(1);
  const bool success = call_family(&CoreFamilyOps::force_background_mode);
  const DispatchEngineHooks& hooks = dispatch_state().hooks;
  if (success && hooks.run_reset_scripts) hooks.run_reset_scripts();
  if (several_cores) select_core(static_cast<std::uint8_t>(engine_core));
  set_component_discovery_pending(!success);
  debug_log(success ? "RESULT = TRUE" : "RESULT = FALSE");
  return success;
}

}  // namespace kv
