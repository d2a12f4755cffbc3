// State and helpers the Cortex-M family's units share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/trace_log.h"

namespace kv::arm::cm_detail {

struct CortexMState {
  arm_core_type cpuid_core_type = core_unknown;
  std::uint32_t hw_breakpoint_count = 0;
  bool low_power_delays_active = false;
};

CortexMState& cm_state();

// Lets tests pick the model without a debug enable.
void set_cm_cpuid_core_type(arm_core_type type);

std::uint32_t scs_register(std::uint32_t offset);
bool debug_low_power_supported();
cached_register& cached_core_register(std::uint32_t number);

// "DARIVEZE: <name>($a,$b)" with each argument as hex of the given width.
struct TraceArgument {
  std::uint32_t value;
  int digits;
};
std::string routine_trace(std::string_view name, std::initializer_list<TraceArgument> arguments = {});
void log_result(bool result);

// A routine trace whose text is built only while the log is on: block
// routines run thousands of times a second.
class LazyTraceScope {
 public:
  template <typename Text>
  explicit LazyTraceScope(Text text) {
    if (debug_log_active()) scope_.emplace(text());
  }

 private:
  std::optional<DebugLogScope> scope_;
};

}  // namespace kv::arm::cm_detail
