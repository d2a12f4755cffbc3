// The registry's shared-memory segment: attach, detach and locked text access.
#include <sys/shm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "kv/ipc_ownership.h"
#include "kv/trace_log.h"
#include "registry_state.h"

namespace kv::registry {
namespace registry_detail {
namespace {

// The byte count from offset that stays inside the segment.
std::uint32_t bytes_within_segment(std::uint32_t offset, std::uint32_t max) {
  // Tested first because the unsigned subtraction below would wrap. Offset 4000 with max 169 gives
  // min(169, 96) = 96.
  if (offset >= kSharedProbeRegistrySize) return 0;
  return std::min(max, kSharedProbeRegistrySize - offset);
}

}  // namespace

// Copies up to the first zero and leaves the bytes behind it as they were. Text that fills the
// room is cut there without a terminator, and the result is still true.
bool store_in_segment(std::string_view text, std::uint32_t offset, std::uint32_t max) {
  const RegistryState& s = registry_state();
  if (!s.attached || s.address == nullptr || offset >= kSharedProbeRegistrySize) return false;
  const std::uint32_t room = bytes_within_segment(offset, max);
  for (std::uint32_t i = 0; i < room; ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    s.address[offset + i] = static_cast<std::uint8_t>(c);
    if (c == '\0') break;
  }
  return true;
}

std::string load_from_segment(std::uint32_t offset, std::uint32_t max) {
  const RegistryState& s = registry_state();
  if (!s.attached || s.address == nullptr) return {};
  const char* begin = reinterpret_cast<const char*>(s.address) + offset;
  const std::uint32_t room = bytes_within_segment(offset, max);
  // Without a zero in the room, find returns its end and the whole room is the text; an offset
  // past the segment has room 0 and gives an empty string.
  return std::string(begin, std::find(begin, begin + room, '\0'));
}

// `n` is not checked, so the caller must pass 1..4; slot 2's owner lies at 1100 + 172 = 1272.
void store_slot_owner(std::uint32_t n, std::int32_t pid) {
  const RegistryState& s = registry_state();
  if (s.attached && s.address != nullptr)
    std::memcpy(s.address + registry_slot_owner_offset(n), &pid, sizeof pid);
}

// With nothing attached this returns 0, the same value as an unknown owner.
std::int32_t load_slot_owner(std::uint32_t n) {
  const RegistryState& s = registry_state();
  std::int32_t pid = 0;
  if (s.attached && s.address != nullptr)
    std::memcpy(&pid, s.address + registry_slot_owner_offset(n), sizeof pid);
  return pid;
}

}  // namespace registry_detail

namespace {

using registry_detail::registry_state;

std::string error_text() { return std::strerror(errno); }

}  // namespace

// Repeated calls return at once while attached. Failing to get the lock does not stop the attach;
// it only leaves out the clearing.
bool attach_shared_memory() {
  registry_detail::RegistryState& s = registry_state();
  if (s.attached) return true;
  try {
    // Held from before the segment exists, so no process writes into it
    // before the creator has cleared it.
    registry_detail::RegistryLock lock;
    bool created = false;
    const int id = open_private_segment(s.key, kSharedProbeRegistrySize, created);
    if (id < 0) return false;
    void* address = ::shmat(id, nullptr, 0);
    // shmat reports failure as the address -1, not as null.
    if (address == reinterpret_cast<void*>(-1)) {
      debug_log("shmat failed: " + error_text());
      return false;
    }
    debug_log("shmid & shmat successful");
    s.segment_id = id;
    s.address = static_cast<std::uint8_t*>(address);
    // Without the lock a new segment stays as the kernel made it: all zero.
    if (created && lock.held()) std::memset(s.address, 0, kSharedProbeRegistrySize);
    // Set last, so a failure on the way leaves the flag false and the access functions keep
    // refusing.
    s.attached = true;
    return true;
  } catch (...) {
    return false;
  }
}

// Unmaps the segment from this process only; the segment itself remains. The address is dropped
// even when shmdt fails, and the attached flag is left to release_shared_memory.
bool detach_shared_memory() {
  registry_detail::RegistryState& s = registry_state();
  if (s.address == nullptr) return false;
  const bool detached = ::shmdt(s.address) == 0;
  s.address = nullptr;
  return detached;
}

void release_shared_memory() {
  registry_detail::RegistryState& s = registry_state();
  s.attached = false;
  if (s.address != nullptr) {
    debug_log("detaching sharemem");
    detach_shared_memory();
  } else {
    debug_log("Error - cant detach sharemem since it is NIL");
  }
}

bool shared_memory_attached() { return registry_state().attached; }

// Returns the offset as the sign of success, so a write at offset 0 cannot be told from a failure.
// The flag is tested before locking, so a detached copy never waits for the semaphore.
std::uint32_t write_shared_memory_string(std::string_view text, std::uint32_t offset, std::uint32_t max) {
  if (!registry_state().attached) return 0;
  registry_detail::RegistryLock lock;
  if (!lock.held()) return 0;
  return registry_detail::store_in_segment(text, offset, max) ? offset : 0;
}

std::string read_shared_memory_string(std::uint32_t offset, std::uint32_t max) {
  if (!registry_state().attached) return {};
  try {
    // The lock's destructor frees the semaphore on each way out, including when building the
    // string throws; that case then reads as empty.
    registry_detail::RegistryLock lock;
    if (!lock.held()) return {};
    return registry_detail::load_from_segment(offset, max);
  } catch (...) {
    return {};
  }
}

std::string read_shared_identifier() {
  return read_shared_memory_string(kSharedIdentifierOffset, kSharedIdentifierFieldSize);
}

void init_shared_probe_registry() {
  // Comes first because attaching takes the lock. Its result can be ignored: lock_shared_memory
  // tries to create the semaphore again when there is none.
  create_semaphore();
  attach_shared_memory();
}

void finalize_shared_probe_registry() { release_shared_memory(); }

}  // namespace kv::registry
