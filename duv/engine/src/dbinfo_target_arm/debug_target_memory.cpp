#include "kv/dbinfo/debug_target_memory.h"

#include "kv/arm/shift_queue.h"
#include "kv/engine/memory_cache.h"

namespace kv::dbinfo {
namespace {

// Through the debug engine's memory cache, so that the evaluators read what
// the memory display reads, in the target's byte order and knowing whether
// the debugger runs the target. The wider reads, which have no failure
// value, give 0 when a byte of them could not be read.
class CachedTargetMemory final : public DebugTargetMemory {
 public:
  std::uint16_t read_byte(std::uint32_t address) override { return engine::getmem_prim(address); }
  std::uint16_t read_word(std::uint32_t address) override {
    const std::uint16_t value = engine::cached_read_word(address);
    return arm::memory_error_flag() ? 0 : value;
  }
  std::uint32_t read_long(std::uint32_t address) override {
    const std::uint32_t value = engine::cached_read_long(address);
    return arm::memory_error_flag() ? 0 : value;
  }
};

// Not unit state: a ScopedDebugTargetMemory puts the previous one back itself.
DebugTargetMemory*& installed_memory() {
  static DebugTargetMemory* memory = nullptr;
  return memory;
}

}  // namespace

DebugTargetMemory& debug_target_memory() {
  static CachedTargetMemory cached_memory;
  DebugTargetMemory* installed = installed_memory();
  return installed != nullptr ? *installed : cached_memory;
}

DebugTargetMemory* set_debug_target_memory(DebugTargetMemory* memory) {
  DebugTargetMemory* previous = installed_memory();
  installed_memory() = memory;
  return previous;
}

}  // namespace kv::dbinfo
