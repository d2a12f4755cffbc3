// A command line may begin with the name of one of the device's cores: the
// line then runs with that core current.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kv/current_core.h"

namespace kv::command {

inline constexpr std::int32_t kNoPreviousCore = -1;

// When the device has more than one core and the line begins with a core's
// name (any case, a plain prefix), the name is cut off and that core becomes
// current. Returns the core that was current before, or -1 when nothing
// switched.
std::int32_t select_core_by_prefix(std::string& line);
// Selects the core a prefix switched from again on every way out of a
// command, an exception included. A line without a switching prefix leaves
// the current core to whatever the command made of it.
class PrefixedCoreStretch {
 public:
  explicit PrefixedCoreStretch(std::string& line);
  PrefixedCoreStretch(const PrefixedCoreStretch&) = delete;
  PrefixedCoreStretch& operator=(const PrefixedCoreStretch&) = delete;

 private:
  std::optional<ScopedCurrentCore> previous_;
};

}  // namespace kv::command
