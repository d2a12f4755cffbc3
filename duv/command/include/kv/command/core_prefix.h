// A command line may begin with the name of one of the device's cores: the
// line then runs with that core current.
#pragma once

#include <cstdint>
#include <string>

namespace kv::command {

inline constexpr std::int32_t kNoPreviousCore = -1;

// When the device has more than one core and the line begins with a core's
// name (any case, a plain prefix), the name is cut off and that core becomes
// current. Returns the core that was current before, or -1 when nothing
// switched.
std::int32_t select_core_by_prefix(std::string& line);
// Makes `previous` current again; -1 does nothing.
void restore_previous_core(std::int32_t previous);

// Restores the core a prefix switched from on every way out of a command,
// an exception included.
class PrefixedCoreStretch {
 public:
  explicit PrefixedCoreStretch(std::string& line) : previous_(select_core_by_prefix(line)) {}
  ~PrefixedCoreStretch() { restore_previous_core(previous_); }
  PrefixedCoreStretch(const PrefixedCoreStretch&) = delete;
  PrefixedCoreStretch& operator=(const PrefixedCoreStretch&) = delete;

 private:
  std::int32_t previous_;
};

}  // namespace kv::command
