// Bytes of the shared probe registry's segment, each under the registry's
// inter-process lock, and the removal of a segment nobody has attached.
#include <sys/shm.h>

#include "kv/prog/support/shared_memory_bytes.h"
#include "kv/shared_probe_registry.h"
#include "registry_state.h"

namespace kv::prog {
namespace {

using registry::registry_detail::registry_state;
using registry::registry_detail::RegistryLock;

bool reachable(std::uint32_t offset) {
  const auto& s = registry_state();
  return s.attached && s.address != nullptr && s.segment_id >= 0 &&
         offset < registry::kSharedProbeRegistrySize;
}

}  // namespace

std::uint32_t write_shared_memory_byte(std::uint8_t value, std::uint32_t offset) {
  if (!reachable(offset)) return 0;
  const RegistryLock lock;
  if (!lock.held()) return 0;
  registry_state().address[offset] = value;
  return offset;
}

std::uint8_t read_shared_memory_byte(std::uint32_t offset) {
  if (!reachable(offset)) return 0;
  const RegistryLock lock;
  return lock.held() ? registry_state().address[offset] : 0;
}

// The text area ends where the host's identifier field ends: slot 1 behind it
// belongs to the probe registry.
std::uint32_t write_shared_memory_text(const char* text) {
  return registry::write_shared_memory_string(text != nullptr ? text : "", registry::kSharedIdentifierOffset,
                                              registry::kSharedIdentifierFieldSize);
}

bool remove_unused_shared_memory() {
  const int id = registry_state().segment_id;
  shmid_ds info{};
  if (id < 0 || ::shmctl(id, IPC_STAT, &info) != 0) return false;
  if (info.shm_nattch != 0) return true;
  return ::shmctl(id, IPC_RMID, nullptr) == 0;
}

}  // namespace kv::prog
