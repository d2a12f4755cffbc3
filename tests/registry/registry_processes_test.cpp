// Several processes sharing one registry: real segment, real semaphore.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "kv/internal/registry_controls.h"
#include "kv/shared_probe_registry.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using kv::testing::run_in_child;

int semaphore_value(int key) {
  const int id = ::semget(key, 0, 0);
  return id < 0 ? -1 : ::semctl(id, 0, GETVAL);
}

// Children block in wait() until the parent opens the gate, so that they
// start their next step at the same moment.
class StartGate {
 public:
  StartGate() {
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~StartGate() {
    close_end(0);
    close_end(1);
  }
  bool ready() const { return fds_[0] >= 0; }
  void wait() {
    close_end(1);
    char c;
    while (::read(fds_[0], &c, 1) < 0 && errno == EINTR) {
    }
  }
  void open() { close_end(1); }

 private:
  void close_end(int end) {
    if (fds_[end] >= 0) ::close(fds_[end]);
    fds_[end] = -1;
  }
  int fds_[2];
};

TEST(RegistryProcesses, FirstProcessCreatesAnEmptyRegistryTheNextFindsItsSlots) {
  kv::testing::RegistrySandbox registry;
  EXPECT_EQ(run_in_child([] {
              kv::registry::init_shared_probe_registry();
              if (!kv::registry::shared_memory_attached() || !kv::registry::read_shared_identifier().empty())
                return 1;
              for (std::uint32_t n = 1; n <= 4; ++n)
                if (!kv::registry::read_registry_slot(n).empty()) return 2;
              // Written without an owner, as a copy that records none would leave it.
              kv::registry::write_registry_slot("Kelvane,TETHRA,A1", 1);
              kv::registry::finalize_shared_probe_registry();
              return 0;
            }),
            0);
  EXPECT_EQ(run_in_child([] {
              kv::registry::init_shared_probe_registry();
              if (kv::registry::read_registry_slot(1) != "Kelvane,TETHRA,A1") return 1;
              return kv::registry::claim_registry_slot("Kelvane,TETHRA,B2") == 2 ? 0 : 2;
            }),
            0);

  // Both objects outlive their users, private to this user; the lock is free.
  shmid_ds segment{};
  ASSERT_EQ(::shmctl(::shmget(registry.key(), 0, 0), IPC_STAT, &segment), 0);
  EXPECT_EQ(segment.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(segment.shm_perm.uid, ::geteuid());
  EXPECT_EQ(segment.shm_segsz, 4096u);
  EXPECT_EQ(segment.shm_nattch, 0u);
  semid_ds semaphore{};
  ASSERT_EQ(::semctl(::semget(registry.key(), 0, 0), 0, IPC_STAT, &semaphore), 0);
  EXPECT_EQ(semaphore.sem_perm.mode & 0777, 0600u);
  EXPECT_EQ(semaphore_value(registry.key()), 1);
}

TEST(RegistryProcesses, SemaphoreRemovedByAnotherProcessIsRecreatedFree) {
  kv::testing::RegistrySandbox registry;
  kv::registry::init_shared_probe_registry();
  const int first = ::semget(registry.key(), 0, 0);
  ASSERT_GE(first, 0);

  EXPECT_EQ(run_in_child([] {
              if (!kv::registry::create_semaphore()) return 1;
              return kv::registry::remove_semaphore() ? 0 : 2;
            }),
            0);
  ASSERT_LT(::semget(registry.key(), 0, 0), 0);

  EXPECT_EQ(kv::registry::claim_registry_slot("after removal"), 1u);
  EXPECT_EQ(kv::registry::read_registry_slot(1), "after removal");
  EXPECT_GE(::semget(registry.key(), 0, 0), 0);
  EXPECT_EQ(semaphore_value(registry.key()), 1);
}

// Each racer claims the last free slot over and over; a slot it won must
// hold its own text until it empties it again. Two claims that both saw the
// slot free would show up as the other racer's text.
TEST(RegistryProcesses, TwoProcessesRacingForTheLastSlotNeverBothWin) {
  kv::testing::RegistrySandbox registry;
  kv::registry::init_shared_probe_registry();
  for (const char* taken : {"one", "two", "three"}) ASSERT_NE(kv::registry::claim_registry_slot(taken), 0u);

  StartGate gate;
  ASSERT_TRUE(gate.ready());
  auto racer = [&gate](const char* name) {
    return kv::testing::fork_child([&gate, name] {
      kv::registry::init_shared_probe_registry();
      gate.wait();
      // Bounded by wins, not by rounds: on a loaded machine the other racer
      // may hold the slot through a whole burst of attempts.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      int wins = 0;
      while (wins < 300 && std::chrono::steady_clock::now() < give_up) {
        const std::uint32_t slot = kv::registry::claim_registry_slot(name);
        if (slot == 0) continue;
        if (slot != 4 || kv::registry::read_registry_slot(slot) != name) return 1;
        ++wins;
        kv::registry::write_registry_slot("", slot);
      }
      return wins > 0 ? 0 : 2;
    });
  };
  const pid_t a = racer("racer A");
  const pid_t b = racer("racer B");
  gate.open();
  EXPECT_EQ(kv::testing::wait_for_child(a), 0);
  EXPECT_EQ(kv::testing::wait_for_child(b), 0);
  EXPECT_EQ(kv::registry::read_registry_slot(3), "three");
  EXPECT_EQ(kv::registry::read_registry_slot(4), "");
}

TEST(RegistryProcesses, UnloadingCopiesLeaveTheLockToTheOthers) {
  kv::testing::RegistrySandbox registry;
  kv::registry::init_shared_probe_registry();
  const int id = ::semget(registry.key(), 0, 0);
  EXPECT_EQ(run_in_child([] {
              kv::registry::init_shared_probe_registry();
              kv::registry::claim_registry_slot("short-lived");
              kv::registry::finalize_shared_probe_registry();
              return 0;
            }),
            0);
  EXPECT_EQ(::semget(registry.key(), 0, 0), id);
  EXPECT_EQ(semaphore_value(registry.key()), 1);
  EXPECT_EQ(kv::registry::claim_registry_slot("still locked"), 1u) << "the ended child's slot went with it";
}

// A holder that is stopped (not dead) keeps the lock: every access gives up
// after the lock wait with a status line, and works again once it is gone.
TEST(RegistryProcesses, AStoppedLockHolderMakesAccessesFailInsteadOfHanging) {
  kv::testing::SharedSandbox shared;
  shared.host.install();
  kv::testing::RegistrySandbox registry;
  kv::registry::init_shared_probe_registry();
  kv::registry::internal::set_registry_lock_wait_ms(30);
  const pid_t holder = kv::testing::fork_child([] {
    kv::registry::init_shared_probe_registry();
    if (!kv::registry::lock_shared_memory()) return 1;
    ::raise(SIGSTOP);
    return 0;
  });
  // Stopped means it holds the lock; the value 0 alone can be its start-up's
  // own short lock around attaching the segment.
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(semaphore_value(registry.key()), 0);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kv::registry::claim_registry_slot("waits"), 0u);
  EXPECT_EQ(kv::registry::read_registry_slot(1), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  const auto& output = shared.host.output();
  EXPECT_NE(std::find_if(output.begin(), output.end(),
                         [](const std::string& line) {
                           return line.find("Shared probe registry busy") != std::string::npos;
                         }),
            output.end());

  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  EXPECT_EQ(kv::testing::wait_for_child(holder), -1);
  EXPECT_EQ(kv::registry::claim_registry_slot("after the holder"), 1u) << "SEM_UNDO gave the lock back";
}

}  // namespace
