/*
 * Gives each test its own System V key and runs code in forked children against it. The
 * constructor picks a key that is free both in the system and in this process's bitset, then
 * points the registry at it; the destructor undoes this in reverse. The child helpers turn a
 * function's result into an exit code that the parent collects.
 */
#include "kv/testing/registry_sandbox.h"

#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <stdexcept>

#include "kv/internal/registry_controls.h"
#include "kv/shared_probe_registry.h"

namespace kv::testing {
namespace {

// Size 0 and no create flag only look the key up. Just ENOENT proves it free; another error, such
// as denied access, counts as in use.
bool key_unused(std::int32_t key) {
  const bool no_segment = ::shmget(key, 0, 0) < 0 && errno == ENOENT;
  const bool no_semaphore = ::semget(key, 0, 0) < 0 && errno == ENOENT;
  return no_segment && no_semaphore;
}

constexpr std::uint32_t kKeysPerProcess = 64;

// The sandboxes of this process that hold their key now.
std::bitset<kKeysPerProcess>& keys_held() {
  static std::bitset<kKeysPerProcess> held;
  return held;
}

// Keys apart from the product's and unique to each process (pids have at
// most 22 bits). A key comes free again when its sandbox ends, so a process
// may run any number of sandboxes, 64 at a time.
std::int32_t key_of_slot(std::uint32_t slot) {
  // Pid 1000 gives base 0x4000FA00, and its 64 slots end at 0x4000FA3F, just below the range of
  // pid 1001.
  const std::uint32_t base = 0x40000000u | ((static_cast<std::uint32_t>(::getpid()) & 0x3FFFFFu) << 6);
  return static_cast<std::int32_t>(base | slot);
}

std::int32_t take_unused_key() {
  for (std::uint32_t slot = 0; slot < kKeysPerProcess; ++slot) {
    const std::int32_t key = key_of_slot(slot);
    // The bitset is needed too: a sandbox whose registry is not yet created holds a key that the
    // system still reports as unused.
    if (keys_held()[slot] || !key_unused(key)) continue;
    keys_held()[slot] = true;
    return key;
  }
  throw std::runtime_error("no unused System V key left for the registry sandbox");
}

void give_key_back(std::int32_t key) {
  const auto slot = static_cast<std::uint32_t>(key) & (kKeysPerProcess - 1);
  // In a forked child the pid differs, so a key taken by the parent does not match and its bit
  // stays.
  if (key_of_slot(slot) == key) keys_held()[slot] = false;
}

void remove_ipc_objects(std::int32_t key) {
  const int segment = ::shmget(key, 0, 0);
  if (segment >= 0) ::shmctl(segment, IPC_RMID, nullptr);
  const int semaphore = ::semget(key, 0, 0);
  if (semaphore >= 0) ::semctl(semaphore, 0, IPC_RMID);
}

}  // namespace

RegistrySandbox::RegistrySandbox() : key_(take_unused_key()) {
  registry::internal::detach_shared_probe_registry();
  registry::internal::set_shared_probe_registry_key(key_);
}

RegistrySandbox::~RegistrySandbox() {
  // Detaching comes first because a removed segment lives on until its last attachment ends. The
  // key is given back only after its objects are removed.
  registry::internal::detach_shared_probe_registry();
  remove_ipc_objects(key_);
  give_key_back(key_);
  registry::internal::set_shared_probe_registry_key(registry::kSharedProbeRegistryKey);
}

pid_t fork_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // Only the parent returns from here; the child leaves through _exit, without running the
  // parent's exit handlers or static destructors.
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
  // Waiting on -1 would collect any child, so a failed fork is answered here.
  if (child < 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_in_child(const std::function<int()>& body) { return wait_for_child(fork_child(body)); }

}  // namespace kv::testing
