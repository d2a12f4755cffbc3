/*
 * Decides whether a System V semaphore or segment belongs to this user alone, and opens segments
 * on that condition. The two id checks fetch the kernel's permission record and pass it to one
 * shared rule; a failed query counts as not private. Opening tries exclusive creation first, and
 * an id obtained any other way has to pass the segment check before it is returned.
 */
#include "kv/ipc_ownership.h"

#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kv/trace_log.h"

namespace kv::registry {
namespace {

// On Linux the caller has to define this union itself for semctl's fourth argument.
union SemaphoreArgument {
  int val;
  semid_ds* buf;
};

std::string error_text() { return std::strerror(errno); }

}  // namespace

bool private_to_this_user(std::uint32_t owner, std::uint32_t creator, std::uint32_t mode) {
  const std::uint32_t me = ::geteuid();
  // The mask 077 covers the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and is
  // refused.
  return owner == me && creator == me && (mode & 077) == 0;
}

bool semaphore_private_to_this_user(int id) {
  semid_ds info{};
  SemaphoreArgument argument{};
  argument.buf = &info;
  if (::semctl(id, 0, IPC_STAT, argument) != 0) return false;
  return private_to_this_user(info.sem_perm.uid, info.sem_perm.cuid, info.sem_perm.mode);
}

bool segment_private_to_this_user(int id) {
  shmid_ds info{};
  if (::shmctl(id, IPC_STAT, &info) != 0) return false;
  return private_to_this_user(info.shm_perm.uid, info.shm_perm.cuid, info.shm_perm.mode);
}

int open_private_segment(std::int32_t key, std::size_t size, bool& created) {
  int id = ::shmget(key, size, IPC_CREAT | IPC_EXCL | 0600);
  debug_log("shmid = " + std::to_string(id));
  created = id >= 0;
  if (created) return id;
  debug_log("shmid failed: " + error_text());
  // Without IPC_EXCL an existing segment is opened, but the call fails if that segment is smaller
  // than `size`.
  id = ::shmget(key, size, IPC_CREAT | 0600);
  debug_log("shmid = " + std::to_string(id));
  if (id < 0) {
    debug_log("shmid failed: " + error_text());
    return -1;
  }
  if (!segment_private_to_this_user(id)) {
    debug_log("shmid refused: the segment is not private to this user");
    return -1;
  }
  return id;
}

}  // namespace kv::registry
