// Routing of run control, register and breakpoint operations to the current
// core's family, and the halt-after-connect sequence.
#include "dispatch_ops.h"
#include "dispatch_state.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::arm {
namespace arm_detail {

// The family table filled by set_core_family and the hooks from set_dispatch_engine_hooks live in
// this one object, set up on the first call.
DispatchState& dispatch_state() {
  static UnitState<DispatchState> s;
  return *s;
}

namespace {

// A plain CoreFamily without overrides, so its base bodies answer wherever no family is registered
// or the kind lacks an operation. Callers therefore get a usable reference and need no null check.
CoreFamily& every_default() {
  static CoreFamily defaults;
  return defaults;
}

// True sends the call to the defaults even when a family is registered for the kind. For armv8,
// watchpoints gives true and core_register64 gives false; kind none gives true for every
// operation.
bool kind_lacks(CoreFamilyKind kind, KindOperation operation) {
  using Op = KindOperation;
  // There is no default label: a kind added without a case falls through to the final return and
  // counts as lacking each operation asked about here.
  switch (kind) {
    case CoreFamilyKind::cortex_m:
      return operation == Op::core_register64 || operation == Op::arm_instruction_state;
    case CoreFamilyKind::cortex_a:
      return operation == Op::core_register64 || operation == Op::data_doublelong;
    case CoreFamilyKind::armv8:
      return operation == Op::watchpoints;
    case CoreFamilyKind::vector_core:
      return operation == Op::core_register64 || operation == Op::close_core ||
             operation == Op::arm_instruction_state || operation == Op::reset_vector_catch;
    case CoreFamilyKind::none:
      break;
  }
  return true;
}

}  // namespace

// Works out the kind afresh on each call. A kind that has the operation can still end at the
// defaults, because current_core_family falls back to them while the slot is empty.
CoreFamily& family_having(KindOperation operation) {
  const CoreFamilyKind kind = family_of_core_type(current_core_settings().core_type);
  return kind_lacks(kind, operation) ? every_default() : current_core_family();
}

}  // namespace arm_detail

using arm_detail::dispatch_state;
using arm_detail::family_having;
using arm_detail::KindOperation;

// core_unknown, like a value outside the listed ones, ends as none, which the lookups below turn
// into the default family.
CoreFamilyKind family_of_core_type(arm_core_type type) {
  switch (type) {
    case cortex_M0plus:
    case cortex_M3:
    case cortex_M4:
    case cortex_M7:
    case cortex_M0:
      return CoreFamilyKind::cortex_m;
    case cortex_A:
      return CoreFamilyKind::cortex_a;
    case cortex_A57:
    case cortex_A53:
      return CoreFamilyKind::armv8;
    case corvu2:
      return CoreFamilyKind::vector_core;
    case core_unknown:
      break;
  }
  return CoreFamilyKind::none;
}

// Stores the pointer without taking ownership, so the family must outlive its registration. The
// old entry is returned so that a caller can put it back; passing null empties the slot and
// returns its cores to the defaults. Kind none has no usable slot and also yields nullptr.
CoreFamily* set_core_family(CoreFamilyKind kind, CoreFamily* family) {
  if (kind == CoreFamilyKind::none) return nullptr;
  // A reference into the table, so the assignment below changes the entry itself.
  CoreFamily*& slot = dispatch_state().families[static_cast<std::size_t>(kind)];
  CoreFamily* previous = slot;
  slot = family;
  // The hook is the dispatching arm_read_pc and not a routine of this family, so it serves the
  // current core whichever family was registered last.
  set_arm_read_pc_hook(&arm_read_pc);
  return previous;
}

// Nothing is cached between calls, so a change of the current core's type or of the table takes
// effect on the next operation.
CoreFamily& current_core_family() {
  const CoreFamilyKind kind = family_of_core_type(current_core_settings().core_type);
  if (kind == CoreFamilyKind::none) return arm_detail::every_default();
  CoreFamily* family = dispatch_state().families[static_cast<std::size_t>(kind)];
  return family ? *family : arm_detail::every_default();
}

// Replaces all hooks at once. An empty run_reset_scripts is allowed: force_current_core tests it
// before the call.
void set_dispatch_engine_hooks(DispatchEngineHooks hooks) { dispatch_state().hooks = std::move(hooks); }

bool arm_test_for_freeze() { return current_core_family().test_for_freeze(); }
// Performs the same family test as arm_test_for_freeze rather than returning a remembered answer.
bool arm_is_target_frozen() { return current_core_family().test_for_freeze(); }
bool arm_go_to_background() { return current_core_family().go_to_background(); }
bool arm_check_halted_after_vector_catch() { return current_core_family().check_halted_after_vector_catch(); }
void arm_resume() { current_core_family().resume(); }
void arm_single_step() { current_core_family().single_step(); }
bool arm_wait_for_freeze() { return current_core_family().wait_for_freeze(); }
std::uint32_t arm_read_pc() { return current_core_family().read_pc(); }
void arm_write_pc() { current_core_family().write_pc(); }

std::uint64_t arm_read_core_register(std::uint32_t number) {
  return current_core_family().read_core_register(number);
}
// Get and read share one family call, as do set and write below; no cached path is chosen at this
// level.
std::uint64_t arm_get_core_register(std::uint32_t number) {
  return current_core_family().read_core_register(number);
}
void arm_write_core_register(std::uint32_t number, std::uint64_t value) {
  current_core_family().write_core_register(number, value);
}
void arm_set_core_register(std::uint32_t number, std::uint64_t value) {
  current_core_family().write_core_register(number, value);
}

// Of the four real kinds only armv8 gets past the filter here; the others receive the default's
// answer.
bool arm_read_core_register64(std::uint32_t number, std::uint64_t& value) {
  return family_having(KindOperation::core_register64).read_core_register64(number, value);
}
bool arm_write_core_register64(std::uint32_t number, std::uint64_t value) {
  return family_having(KindOperation::core_register64).write_core_register64(number, value);
}

void arm_set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) {
  current_core_family().set_hardware_breakpoint(address, comparator);
}
void arm_remove_hardware_breakpoint(std::uint32_t comparator) {
  current_core_family().remove_hardware_breakpoint(comparator);
}
// An armv8 core is sent to the defaults for both watchpoint calls, while the other kinds reach
// their registered family.
void arm_set_watchpoint(std::uint32_t start, std::uint32_t end, std::uint32_t access_kind,
                        std::uint32_t comparator) {
  family_having(KindOperation::watchpoints).set_watchpoint(start, end, access_kind, comparator);
}
bool arm_remove_watchpoint(std::uint32_t comparator) {
  return family_having(KindOperation::watchpoints).remove_watchpoint(comparator);
}

bool arm_enable_debug_module() { return current_core_family().enable_debug_module(); }
void arm_close_core() { family_having(KindOperation::close_core).close_core(); }
// cortex_m and vector_core cores get the default answer, even with a family registered.
bool arm_is_arm_instruction_state() {
  return family_having(KindOperation::arm_instruction_state).is_arm_instruction_state();
}
void arm_check_sticky_errors() { current_core_family().check_sticky_errors(); }

namespace {

// The family's force into debug, and the reset scripts after a success.
bool force_current_core() {
  const bool success = current_core_family().force_background_mode();
  const DispatchEngineHooks& hooks = dispatch_state().hooks;
  if (success && hooks.run_reset_scripts) hooks.run_reset_scripts();
  return success;
}

// From core 1, then back to the debug engine's core.
bool force_from_core_one() {
  // Restores the earlier core when the scope ends, after the return value is computed, so both the
  // force and the reset scripts run with core 1 selected.
  const ScopedCurrentCore keep;
  select_core(1);
  return force_current_core();
}

}  // namespace

// With numcores at 1 the current core is forced directly; with 2 or more the force goes through
// core 1. The result also decides whether component discovery is pending: a failure leaves it to
// be done, a success clears it.
bool force_background_mode() {
  DebugLogScope trace("DARIVEZE: force_background_mode");
  invalidate_core_debug_state();
  const bool success = arm_device_settings().numcores > 1 ? force_from_core_one() : force_current_core();
  set_component_discovery_pending(!success);
  debug_log(success ? "RESULT = TRUE" : "RESULT = FALSE");
  return success;
}

}  // namespace kv::arm
