// The current cores, owned here alone: the back end's current core (every
// back-end operation applies to it) and the debug engine's selection, with
// the debug information's core. All are 1-based and start at 1. The back end
// installs what a switch involves (set_arm_select_core_hook); a stretch of
// code that moves the current core holds a ScopedCurrentCore, so that it ends
// with the right core current whichever way it ends.
#pragma once

#include <cstdint>
#include <functional>

namespace kv {

std::uint32_t arm_current_core();
void set_arm_current_core(std::uint32_t core);

// The debug engine's current core and the debug information's core.
std::uint32_t get_current_core();
std::uint32_t get_debug_info_core();
std::int32_t get_core_count();
void set_core_count(std::int32_t n);
// With at least 2 cores, 1 <= n <= count and n not current: asks the back end
// to switch (the hook below) and makes n current for both numbers.
void select_core(std::uint8_t n);
// The back end's core switch; without a hook, set_arm_current_core.
using ArmSelectCoreHook = std::function<void(std::uint32_t core)>;
void set_arm_select_core_hook(ArmSelectCoreHook hook);

// Remembers the current cores; the destructor makes them current again, also
// when an exception leaves the stretch. It restores the numbers only and
// reaches no target: a stretch that must read the PC of the core it returns
// to selects that core itself before it ends.
class ScopedCurrentCore {
 public:
  ScopedCurrentCore();
  ~ScopedCurrentCore();
  ScopedCurrentCore(const ScopedCurrentCore&) = delete;
  ScopedCurrentCore& operator=(const ScopedCurrentCore&) = delete;

  // The back end's and the debug engine's current core at construction.
  std::uint32_t saved_core() const { return core_; }
  std::uint32_t saved_engine_core() const { return engine_core_; }

 private:
  std::uint32_t core_;
  std::uint32_t engine_core_;
  std::uint32_t debug_info_core_;
};

}  // namespace kv
