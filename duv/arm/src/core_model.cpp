/*
 * Holds the one CoreModelState behind core_state() and hands out references into it, so a change
 * made through any accessor is seen by all later callers. Access by core number passes through
 * slot(), which throws instead of returning when the number is bad. The current_core forms look up
 * the selected core at each call, so a reference kept across a core change still points at the
 * earlier core. The reset and invalidate functions work through these same accessors.
 */
#include <memory>
#include <string>

#include "core_state.h"
#include "kv/command_exception.h"
#include "kv/current_core.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

using kv::transport::pci_delay_structure;

namespace kv::arm {
namespace arm_detail {

namespace {

// Held on the heap: the register caches alone come to about a megabyte.
struct CoreModelHolder {
  std::unique_ptr<CoreModelState> model = std::make_unique<CoreModelState>();
};

}  // namespace

// The holder is a function-local static, so the state is built on the first call and start-up
// order between source files does not matter.
CoreModelState& core_state() {
  static UnitState<CoreModelHolder> holder;
  return *holder->model;
}

}  // namespace arm_detail

using arm_detail::core_state;

namespace {

// A core number from outside 1..kMaxCores is a caller's fault: acting on
// some other core instead would change the wrong core's state.
std::uint32_t slot(std::uint32_t n) {
  // The number is returned unchanged, not reduced by one, because the tables have kMaxCores + 1
  // elements. Core 0 is refused, and so is a negative number, which arrives here as a huge
  // unsigned one.
  if (n >= 1 && n <= kMaxCores) return n;
  const std::string message =
      "Error - core " + std::to_string(n) + " is outside 1.." + std::to_string(kMaxCores);
  debug_log(message);
  throw CommandException(message);
}

}  // namespace

armDeviceSettingsType& arm_device_settings() { return core_state().device; }
core_settings_type& core_settings(std::uint32_t n) { return core_state().settings[slot(n)]; }
coreRunTimeVariablesType& core_runtime(std::uint32_t n) { return core_state().runtime[slot(n)]; }
core_state_registers_type& core_registers(std::uint32_t n) { return core_state().registers[slot(n)]; }
core_settings_type& current_core_settings() { return core_settings(arm_current_core()); }
coreRunTimeVariablesType& current_core_runtime() { return core_runtime(arm_current_core()); }

std::uint32_t current_pc() { return core_state().current_pc; }
void set_current_pc(std::uint32_t pc) { core_state().current_pc = pc; }
std::uint8_t dap_protocol() { return core_state().dap_protocol; }
void set_dap_protocol(std::uint8_t protocol) { core_state().dap_protocol = protocol; }
bool dap_is_swd() { return core_state().dap_protocol == kDapProtocolSwd; }
bool component_discovery_pending() { return core_state().component_discovery_pending; }
void set_component_discovery_pending(bool pending) { core_state().component_discovery_pending = pending; }
pci_delay_structure& low_power_shift_delays() { return core_state().low_power_shift_delays; }
void set_arm_read_pc_hook(ArmReadPcHook hook) { core_state().read_pc = hook; }

// Brings current_pc in line with core n; it does not change which core is current. The cached PC
// is preferred because it costs no access to the target. If neither source applies, current_pc
// keeps its earlier value.
void arm_select_core(std::uint32_t n) {
  const core_settings_type& settings = core_settings(n);
  if (settings.core_type != corvu2) {
    const bool armv8 = settings.core_type == cortex_A57 || settings.core_type == cortex_A53;
    // The PC is register 32 in the Armv8 cache layout and register 15 in the others.
    const cached_register& pc = core_registers(n).core[armv8 ? 32 : 15];
    if (pc.valid) {
      set_current_pc(static_cast<std::uint32_t>(pc.value));
      return;
    }
  }
  if (settings.debug_enabled && core_runtime(n).processor_state == Halted && core_state().read_pc)
    set_current_pc(core_state().read_pc());
}

// Settings and cached registers are left alone; only the run-time fields named here go back to
// their starting values.
void reset_core_state_table() {
  for (std::uint32_t n = 1; n <= kMaxCores; ++n) {
    coreRunTimeVariablesType& r = core_runtime(n);
    r.components_discovered = false;
    r.mode_arch_state = Armv8_DEBUG_AARCH;
    r.raised_to_el3 = false;
    r.debug_aarch = Armv8_AARCH64;
    r.user_aarch = Armv8_AARCH64;
    r.processor_state = NotConnected;
  }
}

void arm_reset_backend_state() {
  pci_delay_structure& d = low_power_shift_delays();
  d.FX = 249;
  d.NORMAL = 9;
  d.KESSUM = 0;
  d.HALBERD = 247;
  d.QUIVER = 247;
  d.SKERRIT = 31;
  reset_core_state_table();
}

// Clearing dirty discards values not yet written to the core, so any write-back must come first.
// Clearing valid alone is not enough: CA_restore_core_registers tests dirty only and would write
// the stale value.
void invalidate_saved_registers() {
  for (cached_register& r : core_registers(arm_current_core()).core) {
    r.valid = false;
    r.dirty = false;
  }
}

// Compares addresses carried in signed variables as unsigned: -1 is 0xFFFFFFFF and so is not less
// than 1.
bool dword_less_than(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b);
}
bool dword_greater_than(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint32_t>(a) > static_cast<std::uint32_t>(b);
}
// Both ends are included, and a low above high matches nothing. The range 0x7FFFFFF0 to 0x80000010
// contains 0x80000000, though a signed comparison would see its upper end as negative.
bool dword_in_range(std::int32_t a, std::int32_t low, std::int32_t high) {
  return !dword_less_than(a, low) && !dword_greater_than(a, high);
}

}  // namespace kv::arm
