// The registry lock: one System V semaphore, value 1 when free.
#include <sys/sem.h>

#include <cerrno>

#include "registry_state.h"

namespace kv::registry {
namespace {

using registry_detail::registry_state;

union SemaphoreArgument {
  int val;
  semid_ds* buf;
};

bool semaphore_private_to_this_user(int id) {
  semid_ds info{};
  SemaphoreArgument argument{};
  argument.buf = &info;
  if (::semctl(id, 0, IPC_STAT, argument) != 0) return false;
  return registry_detail::private_to_this_user(info.sem_perm.uid, info.sem_perm.cuid, info.sem_perm.mode);
}

bool change_semaphore(short delta) {
  const int id = registry_state().semaphore_id;
  if (id < 0) return false;
  sembuf operation{0, delta, SEM_UNDO};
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
  if (change_semaphore(-1)) return true;
  // Gone (removed by another process) or never made: make it and try once more.
  return create_semaphore() && change_semaphore(-1);
}

void unlock_shared_memory() { change_semaphore(+1); }

}  // namespace kv::registry
