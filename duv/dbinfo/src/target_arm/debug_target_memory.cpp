#include "kv/dbinfo/debug_target_memory.h"

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"

namespace kv::dbinfo {
namespace {

// Every read goes to the target. The byte read asks for the byte's own
// error flag; the wider reads, which have no failure value, give 0 when
// the back end reports a failed access.
class DispatchTargetMemory final : public DebugTargetMemory {
 public:
  std::uint16_t read_byte(std::uint32_t address) override {
    std::uint8_t byte = 0;
    std::uint8_t failed = 1;
    arm::arm_get_data_block(address, 1, 1, &byte, &failed);
    return failed != 0 ? kUnreadableByte : byte;
  }
  std::uint16_t read_word(std::uint32_t address) override {
    const std::uint16_t value = arm::arm_read_data_word(address);
    return arm::memory_error_flag() ? 0 : value;
  }
  std::uint32_t read_long(std::uint32_t address) override {
    const std::uint32_t value = arm::arm_read_data_long(address);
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
  static DispatchTargetMemory dispatch_memory;
  DebugTargetMemory* installed = installed_memory();
  return installed != nullptr ? *installed : dispatch_memory;
}

DebugTargetMemory* set_debug_target_memory(DebugTargetMemory* memory) {
  DebugTargetMemory* previous = installed_memory();
  installed_memory() = memory;
  return previous;
}

}  // namespace kv::dbinfo
