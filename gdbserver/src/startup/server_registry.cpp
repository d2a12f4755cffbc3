/*
 * Lets one server at a time hold a port and address, using System V shared memory and semaphores.
 * Each slot is a segment whose first byte says whether it is taken; a set of two semaphores,
 * common to the slots, holds a lock and a count of attached servers. A claim takes the lock, drops
 * an earlier attachment, attaches the new segment and tests and sets the byte. Release detaches,
 * and removes the semaphore set when the count has reached zero. Segment and count are changed
 * only with the lock held, except when release cannot get it.
 */
#include "kv/gdbserver/server_registry.h"

#include <sys/sem.h>
#include <sys/shm.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "kv/ipc_ownership.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

constexpr unsigned short kLock = 0;
constexpr unsigned short kAttachedServers = 1;

// A null address means no segment is attached, and a semaphore_id of -1 means no set is open.
struct RegistryState {
  std::int32_t semaphore_key = kRegistrySemaphoreKey;
  std::uint32_t lock_wait_ms = 2000;
  std::int32_t key = kRegistrySemaphoreKey;
  int segment_id = -1;
  std::uint8_t* address = nullptr;
  int semaphore_id = -1;
};

// Resets the record but keeps the semaphore key and the lock wait, which are settings rather than
// attachment. The count semaphore is not touched here.
void forget_attachment(RegistryState& s) {
  if (s.address != nullptr) ::shmdt(s.address);
  RegistryState fresh;
  fresh.semaphore_key = s.semaphore_key;
  fresh.lock_wait_ms = s.lock_wait_ms;
  s = fresh;
}

RegistryState& state() {
  static UnitState<RegistryState> s{&forget_attachment};
  return *s;
}

std::string error_text() { return std::strerror(errno); }

union SemaphoreArgument {
  int val;
  semid_ds* buf;
  unsigned short* array;
};

int attached_count(int segment_id) {
  // A failed query gives -1, which matches neither the 1 nor the 0 the callers test for, so they
  // neither clear nor remove the segment.
  shmid_ds info{};
  return ::shmctl(segment_id, IPC_STAT, &info) == 0 ? static_cast<int>(info.shm_nattch) : -1;
}

bool open_semaphore() {
  RegistryState& s = state();
  s.semaphore_id = -1;
  // IPC_EXCL lets this call succeed only for the process that creates the set, so an existing set
  // never has its values reset.
  int id = ::semget(s.semaphore_key, 2, IPC_CREAT | IPC_EXCL | 0600);
  if (id >= 0) {
    // In index order: the lock starts at 1, meaning free, and the count at 0.
    unsigned short start[2] = {1, 0};
    SemaphoreArgument argument{};
    argument.array = start;
    if (::semctl(id, 0, SETALL, argument) != 0) return false;
    s.semaphore_id = id;
    return true;
  }
  // Open only: one made here without its start values would begin locked.
  id = ::semget(s.semaphore_key, 2, 0);
  if (id < 0) {
    debug_log("semget failed: " + error_text());
    return false;
  }
  if (!registry::semaphore_private_to_this_user(id)) {
    debug_log("semget refused: the semaphore is not private to this user");
    return false;
  }
  s.semaphore_id = id;
  return true;
}

bool change(unsigned short number, short by, short flags) {
  // SEM_UNDO has the kernel reverse the change when the process ends, so a server that dies gives
  // back its lock and its place in the count.
  sembuf operation{number, by, static_cast<short>(SEM_UNDO | flags)};
  // A signal may interrupt the call before the change is made, so only that error is tried again.
  while (::semop(state().semaphore_id, &operation, 1) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool take_lock() {
  const std::uint32_t wait_ms = state().lock_wait_ms;
  // The wait is split into seconds and nanoseconds: 1500 ms becomes 1 s and 500,000,000 ns.
  timespec wait{static_cast<time_t>(wait_ms / 1000), static_cast<long>(wait_ms % 1000) * 1'000'000};
  sembuf operation{kLock, -1, SEM_UNDO};
  for (;;) {
    if (::semtimedop(state().semaphore_id, &operation, 1, &wait) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) debug_log("registry lock not free within " + std::to_string(wait_ms) + " ms");
    return false;
  }
}

// Holds the lock for one scope. A set that another server removed is made
// again once.
class RegistryLock {
 public:
  RegistryLock() {
    // The known set is tried first. If that fails, because the set is gone or the wait ran out,
    // the set is opened again and locked once more, so a busy lock can cost two full waits.
    if (state().semaphore_id >= 0 && take_lock()) {
      held_ = true;
      return;
    }
    held_ = open_semaphore() && take_lock();
  }
  ~RegistryLock() {
    // This undo entry cancels the one made by take_lock, so nothing is left to reverse at process
    // exit.
    if (held_) change(kLock, +1, 0);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Under the lock. A segment that this server is alone on was left by one
// that ended without detaching: it starts clean.
bool attach_registry() {
  RegistryState& s = state();
  bool created = false;
  const int id = registry::open_private_segment(s.key, kRegistrySegmentSize, created);
  if (id < 0) return false;
  void* address = ::shmat(id, nullptr, 0);
  // shmat reports failure as -1 cast to a pointer, not as null.
  if (address == reinterpret_cast<void*>(-1)) {
    debug_log("shmat failed: " + error_text());
    return false;
  }
  debug_log("shmid & shmat successful");
  s.segment_id = id;
  s.address = static_cast<std::uint8_t*>(address);
  // The count is read after shmat and includes this server, so 1 means alone. Clearing then wipes
  // a taken mark left by a server that died, which would otherwise block the slot.
  if (attached_count(id) == 1) std::memset(s.address, 0, kRegistrySegmentSize);
  change(kAttachedServers, +1, 0);
  return true;
}

// Under the lock.
void detach_registry() {
  RegistryState& s = state();
  if (s.address == nullptr) {
    debug_log("Error - cant detaching sharemem since it is NIL");
    return;
  }
  debug_log("detaching sharemem");
  ::shmdt(s.address);
  s.address = nullptr;
  // IPC_NOWAIT makes a decrement at zero fail at once; without it the call would block while
  // holding the lock.
  change(kAttachedServers, -1, IPC_NOWAIT);
  // Counted after the detach, so 0 means this was the last user and the segment can go.
  if (attached_count(s.segment_id) == 0) ::shmctl(s.segment_id, IPC_RMID, nullptr);
  s.segment_id = -1;
}

}  // namespace

std::uint32_t last_address_group(std::string_view address) {
  const std::size_t dot = address.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string_view group = address.substr(dot + 1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(group.data(), group.data() + group.size(), value);
  if (error != std::errc() || end != group.data() + group.size() || group.empty()) return 0;
  return value;
}

std::int32_t registry_slot_key(std::uint16_t port, std::string_view address) {
  // The shift binds before the ORs: port 7224 (0x1C38) with last group 12 gives 0x310C1C38.
  // Addresses that end in the same group share a slot for the same port.
  return static_cast<std::int32_t>(port | last_address_group(address) << 16 | 0x31000000u);
}

bool claim_registry_slot(std::int32_t key) {
  try {
    RegistryLock lock;
    if (!lock.held()) return false;
    RegistryState& s = state();
    // A server holds at most one attachment. This must run before the key changes hands, and it
    // also drops a segment left attached by an earlier refused claim.
    if (s.address != nullptr) detach_registry();
    s.key = key;
    if (!attach_registry()) return false;
    // Test and set under the lock: of two servers started together one wins.
    if (s.address[0] != 0) return false;
    s.address[0] = 1;
    return true;
  } catch (...) {
    return false;
  }
}

// Repeated tries give a server that is just closing time to leave its slot. The pause also follows
// the last failed try.
bool claim_registry_slot_with_retries(std::int32_t key) {
  for (int attempt = 0; attempt < kRegistryClaimTries; ++attempt) {
    if (claim_registry_slot(key)) return true;
    sleep_ms(kRegistryClaimPauseMs);
  }
  return false;
}

void release_server_registry() {
  RegistryLock lock;
  if (!lock.held()) {
    // Without the lock the attachment still goes; the kernel keeps the count.
    forget_attachment(state());
    return;
  }
  RegistryState& s = state();
  if (s.address != nullptr) detach_registry();
  SemaphoreArgument unused{};
  // A count of 0 means no server is attached, so the set is removed and the next server makes a
  // new one. A failed read gives -1 and leaves it in place.
  if (::semctl(s.semaphore_id, kAttachedServers, GETVAL, unused) == 0) {
    ::semctl(s.semaphore_id, 0, IPC_RMID);
    // With the identifier gone, the unlock in the lock's destructor fails, and its result is
    // ignored since the lock no longer exists.
    s.semaphore_id = -1;
  }
}

void internal::set_registry_semaphore_key(std::int32_t key) { state().semaphore_key = key; }

void internal::set_registry_lock_wait_ms(std::uint32_t ms) { state().lock_wait_ms = ms; }

}  // namespace kv::gdbserver
