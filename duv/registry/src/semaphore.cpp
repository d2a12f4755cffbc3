// The registry lock: one System V semaphore, value 1 when free.
#include <sys/sem.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

#include "kv/host_services.h"
#include "kv/ipc_ownership.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "registry_state.h"

namespace kv::registry {
namespace {

using registry_detail::registry_state;

union SemaphoreArgument {
  int val;
  semid_ds* buf;
};

enum class Take { taken, timed_out, failed };

timespec wait_left(std::int64_t deadline_us) {
  const std::int64_t left = std::max<std::int64_t>(0, deadline_us - get_time_microseconds());
  return timespec{static_cast<std::time_t>(left / 1'000'000), static_cast<long>(left % 1'000'000 * 1000)};
}

// A holder that is stopped keeps the lock without dying, so SEM_UNDO never
// frees it: the wait is bounded, and the kernel's own wait ends it.
Take take_semaphore(int id) {
  const std::uint32_t wait_ms = registry_state().lock_wait_ms;
  const std::int64_t deadline_us = get_time_microseconds() + std::int64_t{wait_ms} * 1000;
  sembuf operation{0, -1, SEM_UNDO};
  for (;;) {
    timespec left = wait_left(deadline_us);
    if (::semtimedop(id, &operation, 1, &left) == 0) return Take::taken;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Take::failed;
    const std::string text = "Shared probe registry busy: its lock was not free within " +
                             std::to_string(wait_ms) + " ms, the access is skipped";
    debug_log(text);
    write_status_line(text);
    return Take::timed_out;
  }
}

bool give_semaphore(int id) {
  sembuf operation{0, +1, SEM_UNDO};
  while (::semop(id, &operation, 1) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

bool create_semaphore() {
  registry_detail::RegistryState& s = registry_state();
  s.semaphore_id = -1;
  int id = ::semget(s.key, 1, IPC_CREAT | IPC_EXCL | 0600);
  if (id >= 0) {
    SemaphoreArgument free_value{};
    free_value.val = 1;
    if (::semctl(id, 0, SETVAL, free_value) != 0) return false;
    s.semaphore_id = id;
    return true;
  }
  // Open only: a semaphore created here without SETVAL would start taken.
  id = ::semget(s.key, 1, 0);
  if (id < 0 || !semaphore_private_to_this_user(id)) return false;
  s.semaphore_id = id;
  return true;
}

bool remove_semaphore() {
  registry_detail::RegistryState& s = registry_state();
  if (s.semaphore_id < 0) return false;
  const bool removed = ::semctl(s.semaphore_id, 0, IPC_RMID) == 0;
  s.semaphore_id = -1;
  return removed;
}

bool lock_shared_memory() {
  const int id = registry_state().semaphore_id;
  const Take first = id >= 0 ? take_semaphore(id) : Take::failed;
  // A wait that ran out is not retried: the holder is still there.
  if (first != Take::failed) return first == Take::taken;
  // Gone (removed by another process) or never made: make it and try once more.
  return create_semaphore() && take_semaphore(registry_state().semaphore_id) == Take::taken;
}

void unlock_shared_memory() {
  const int id = registry_state().semaphore_id;
  if (id >= 0) give_semaphore(id);
}

}  // namespace kv::registry
