// The one state record of the shared probe registry in this library copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kv/ipc_ownership.h"
#include "kv/shared_probe_registry.h"

namespace kv::registry::registry_detail {

struct RegistryState {
  std::int32_t key = kSharedProbeRegistryKey;
  int segment_id = -1;
  std::uint8_t* address = nullptr;
  bool attached = false;
  int semaphore_id = -1;
  std::uint32_t lock_wait_ms = kRegistryLockWaitMs;
};

RegistryState& registry_state();

// Holds the registry lock for one scope; held() is false when it could not be taken.
class RegistryLock {
 public:
  RegistryLock() : held_(lock_shared_memory()) {}
  ~RegistryLock() {
    if (held_) unlock_shared_memory();
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// Segment bytes without taking the lock: the caller holds it. Both stop at
// the segment's end; false / empty when nothing is attached.
bool store_in_segment(std::string_view text, std::uint32_t offset, std::uint32_t max);
std::string load_from_segment(std::uint32_t offset, std::uint32_t max);
// The owner field of slot n (1..4), under the caller's lock.
void store_slot_owner(std::uint32_t n, std::int32_t pid);
std::int32_t load_slot_owner(std::uint32_t n);

}  // namespace kv::registry::registry_detail
