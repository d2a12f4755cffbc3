// Where the evaluators' reads of target memory go (read_debug_byte, _word
// and _long of kv/dbinfo/debug_target_access.h). By default through the
// debug engine's memory cache (kv/engine/memory_cache.h), so that the
// evaluators read what the memory display reads; tests install their own.
#pragma once

#include <cstdint>

namespace kv::dbinfo {

inline constexpr std::uint16_t kUnreadableByte = 256;

class DebugTargetMemory {
 public:
  virtual ~DebugTargetMemory() = default;
  // 0..255, or kUnreadableByte when the target does not deliver the byte.
  virtual std::uint16_t read_byte(std::uint32_t address) = 0;
  // The target's byte order applied; 0 when the value cannot be read.
  virtual std::uint16_t read_word(std::uint32_t address) = 0;
  virtual std::uint32_t read_long(std::uint32_t address) = 0;
};

// The memory in use: the engine's cache unless one was installed. The
// installed memory is not unit state: reset_all_units() leaves it to its
// ScopedDebugTargetMemory, which puts the previous one back.
DebugTargetMemory& debug_target_memory();
// nullptr: back to the cache. Returns the previous one (nullptr for the default).
DebugTargetMemory* set_debug_target_memory(DebugTargetMemory* memory);

class ScopedDebugTargetMemory {
 public:
  explicit ScopedDebugTargetMemory(DebugTargetMemory& memory) : previous_(set_debug_target_memory(&memory)) {}
  ~ScopedDebugTargetMemory() { set_debug_target_memory(previous_); }
  ScopedDebugTargetMemory(const ScopedDebugTargetMemory&) = delete;
  ScopedDebugTargetMemory& operator=(const ScopedDebugTargetMemory&) = delete;

 private:
  DebugTargetMemory* previous_;
};

}  // namespace kv::dbinfo
