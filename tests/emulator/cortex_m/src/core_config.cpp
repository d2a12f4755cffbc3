#include "kvemu/cortex_m/core_config.h"

#include <chrono>

namespace kvemu::cortex_m {

std::uint32_t cpuid_of(CoreType type) {
  // Implementer 0x41, architecture 0xF (v7-M) or 0xC (v6-M), part, revision.
  switch (type) {
    case CoreType::m0:
      return 0x410CC200;
    case CoreType::m0plus:
      return 0x410CC601;
    case CoreType::m3:
      return 0x412FC231;
    case CoreType::m4:
      return 0x410FC241;
    case CoreType::m7:
      return 0x411FC271;
  }
  return 0;
}

bool is_v6m(CoreType type) { return type == CoreType::m0 || type == CoreType::m0plus; }

bool has_fpu(CoreType type) { return type == CoreType::m4 || type == CoreType::m7; }

ClockedExecution real_time_execution() {
  ClockedExecution execution;
  execution.now_microseconds = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  execution.megahertz = [] { return kRealTimeMegahertz; };
  execution.most_microseconds_per_access = 1000;
  execution.least_cycles_per_run = 4096;
  execution.least_cycles_per_read = 256;
  return execution;
}

CoreConfig default_config(CoreType type) {
  CoreConfig config;
  config.type = type;
  // M3 and M4 match neither branch and keep the 6 code and 2 literal comparators of CoreConfig.
  if (is_v6m(type)) {
    config.fpb_code_comparators = 4;
    config.fpb_literal_comparators = 0;
  } else if (type == CoreType::m7) {
    config.fpb_code_comparators = 8;
    config.fpb_literal_comparators = 0;
    config.fpb_revision = 1;
  }
  return config;
}

}  // namespace kvemu::cortex_m
