#include "kv/testing/registry_sandbox.h"

#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "kv/internal/registry_controls.h"
#include "kv/shared_probe_registry.h"

namespace kv::testing {
namespace {

bool key_unused(std::int32_t key) {
  const bool no_segment = ::shmget(key, 0, 0) < 0 && errno == ENOENT;
  const bool no_semaphore = ::semget(key, 0, 0) < 0 && errno == ENOENT;
  return no_segment && no_semaphore;
}

// Keys apart from the product's and unique to each process (pids have at
// most 22 bits), 64 sandboxes per process.
std::int32_t pick_unused_key() {
  static std::uint32_t sandboxes = 0;
  const std::uint32_t base = 0x40000000u | ((static_cast<std::uint32_t>(::getpid()) & 0x3FFFFFu) << 6);
  while (sandboxes < 64) {
    const auto key = static_cast<std::int32_t>(base | sandboxes++);
    if (key_unused(key)) return key;
  }
  throw std::runtime_error("no unused System V key left for the registry sandbox");
}

void remove_ipc_objects(std::int32_t key) {
  const int segment = ::shmget(key, 0, 0);
  if (segment >= 0) ::shmctl(segment, IPC_RMID, nullptr);
  const int semaphore = ::semget(key, 0, 0);
  if (semaphore >= 0) ::semctl(semaphore, 0, IPC_RMID);
}

}  // namespace

RegistrySandbox::RegistrySandbox() : key_(pick_unused_key()) {
  registry::internal::detach_shared_probe_registry();
  registry::internal::set_shared_probe_registry_key(key_);
}

RegistrySandbox::~RegistrySandbox() {
  registry::internal::detach_shared_probe_registry();
  remove_ipc_objects(key_);
  registry::internal::set_shared_probe_registry_key(registry::kSharedProbeRegistryKey);
}

pid_t fork_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  int code = 99;
  try {
    registry::internal::detach_shared_probe_registry();
    code = body();
  } catch (...) {
  }
  ::_exit(code);
}

int wait_for_child(pid_t child) {
  if (child < 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_in_child(const std::function<int()>& body) { return wait_for_child(fork_child(body)); }

}  // namespace kv::testing
