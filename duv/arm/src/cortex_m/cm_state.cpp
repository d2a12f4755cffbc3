#include "cm_state.h"

#include <cstdio>

#include "kv/arm/cortex_m.h"
#include "kv/current_core.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::arm::cm_detail {

CortexMState& cm_state() {
  static UnitState<CortexMState> s;
  return *s;
}

void set_cm_cpuid_core_type(arm_core_type type) { cm_state().cpuid_core_type = type; }

std::uint32_t scs_register(std::uint32_t offset) { return current_core_settings().scs_base + offset; }

bool debug_low_power_supported() {
  const low_power_mode_debug_support_type support = arm_device_settings().low_power_support;
  return support == kvlp_Wendrel || support == kvlp_Wendrel_50MHz;
}

cached_register& cached_core_register(std::uint32_t number) {
  return core_registers(arm_current_core()).core[number & (kCoreRegisterCount - 1)];
}

std::string routine_trace(std::string_view name, std::initializer_list<TraceArgument> arguments) {
  std::string text = "DARIVEZE: ";
  text += name;
  const char* separator = "($";
  for (const TraceArgument& a : arguments) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*X", a.digits, static_cast<unsigned>(a.value));
    text += separator;
    text += digits;
    separator = ",$";
  }
  if (arguments.size() != 0) text += ')';
  return text;
}

void log_result(bool result) { debug_log(result ? "RESULT = TRUE" : "RESULT = FALSE"); }

}  // namespace kv::arm::cm_detail

namespace kv::arm {

void set_hw_breakpoint_count(std::uint32_t count) { cm_detail::cm_state().hw_breakpoint_count = count; }

}  // namespace kv::arm
