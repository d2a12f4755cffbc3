/*
 * Lets a command line start with the name of the core it is meant for. The lowest-numbered core
 * whose name begins the line, in either case, is selected and its name erased from the line. With
 * fewer than two cores the line stays untouched.
 */
#include "kv/command/core_prefix.h"

#include <algorithm>

#include "kv/arm/arm_core_model.h"
#include "kv/current_core.h"
#include "kv/kstring.h"

namespace kv::command {

std::int32_t select_core_by_prefix(std::string& line) {
  const std::int32_t cores = arm::arm_device_settings().numcores;
  if (cores < 2) return kNoPreviousCore;
  const std::uint32_t last = std::min<std::uint32_t>(static_cast<std::uint32_t>(cores), arm::kMaxCores);
  for (std::uint32_t i = 1; i <= last; ++i) {
    const std::string name = upper_case(arm::core_settings(i).core_name.view());
    if (name.empty() || upper_case(std::string_view(line).substr(0, name.size())) != name) continue;
    std::int32_t previous = kNoPreviousCore;
    // Naming the core that is already current still strips the name, but reports no previous core
    // because there is nothing to switch back.
    if (i != get_current_core()) {
      previous = static_cast<std::int32_t>(get_current_core());
      select_core(static_cast<std::uint8_t>(i));
    }
    line.erase(0, name.size());
    return previous;
  }
  return kNoPreviousCore;
}

// The guard is taken before the switch and dropped when nothing switched.
PrefixedCoreStretch::PrefixedCoreStretch(std::string& line) {
  previous_.emplace();
  if (select_core_by_prefix(line) == kNoPreviousCore) previous_.reset();
}

}  // namespace kv::command
