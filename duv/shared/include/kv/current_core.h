// The current core, owned here alone: one 1-based number, starting at 1, that
// the back end (every back-end operation applies to it), the debug engine and
// the debug information all read, and that select_core alone writes. The back
// end installs what a switch involves (set_arm_select_core_hook); a stretch of
// code that moves the current core holds a ScopedCurrentCore, so that it ends
// with the right core current whichever way it ends.
#pragma once

#include <cstdint>
#include <functional>

namespace kv {

// The one current core under the names its readers know it by.
std::uint32_t arm_current_core();
std::uint32_t get_current_core();
std::uint32_t get_debug_info_core();
std::int32_t get_core_count();
void set_core_count(std::int32_t n);
// With at least 2 cores, 1 <= n <= count and n not current: makes n current
// and has the back end reload its per-core state for n (the hook below). When
// the back end refuses the switch, the core that was current stays current.
void select_core(std::uint8_t n);
// The back end's core switch, called with the core select_core has just made
// current; without a hook a switch only moves the number.
using ArmSelectCoreHook = std::function<void(std::uint32_t core)>;
void set_arm_select_core_hook(ArmSelectCoreHook hook);

// Remembers the current core; the destructor selects it again through
// select_core (so the back end reloads that core's state), also when an
// exception leaves the stretch.
class ScopedCurrentCore {
 public:
  ScopedCurrentCore();
  ~ScopedCurrentCore();
  ScopedCurrentCore(const ScopedCurrentCore&) = delete;
  ScopedCurrentCore& operator=(const ScopedCurrentCore&) = delete;

 private:
  std::uint32_t core_;
};

}  // namespace kv
