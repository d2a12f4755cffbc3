// The running-server registry between real processes, under keys of the
// test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <vector>

#include "kv/gdbserver/server_registry.h"
#include "kv/testing/shared_sandbox.h"
#include "registry_children.h"

namespace {

using kv::gdbserver::claim_registry_slot;
using kv::gdbserver::testing::Gate;
using kv::gdbserver::testing::start_child;
using kv::gdbserver::testing::wait_child;

// A size or count of 0 without IPC_CREAT makes shmget and semget pure lookups, so asking whether
// an object exists never creates it.
bool segment_exists(std::int32_t key) { return ::shmget(key, 0, 0) >= 0; }
bool semaphore_exists(std::int32_t key) { return ::semget(key, 0, 0) >= 0; }

// The 0 stands for every failure: with no segment shmget gives -1, IPC_STAT on that id fails too,
// and a comparison with 0600 does not pass by accident. The mask keeps the nine permission bits
// and drops the status flags stored above them.
std::uint32_t segment_mode(std::int32_t key) {
  shmid_ds info{};
  return ::shmctl(::shmget(key, 0, 0), IPC_STAT, &info) == 0 ? info.shm_perm.mode & 0777u : 0;
}

TEST(RegistryKey, ComesFromPortAndLastAddressGroup) {
  struct Case {
    const char* address;
    std::uint16_t port;
    std::uint32_t key;
  };
  const Case cases[] = {
      {"127.0.0.1", 7224, 0x31011C38},   {"10.0.0.254", 2331, 0x31FE091B},
      {"localhost", 7224, 0x31001C38},   {"", 2331, 0x3100091B},
      {"10.0.0.x1", 7224, 0x31001C38},   {"10.0.0.", 7224, 0x31001C38},
      {"fe80::1.2.3.17", 1, 0x31110001},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<std::uint32_t>(kv::gdbserver::registry_slot_key(c.port, c.address)), c.key)
        << c.address;
}

// Keys that no other test or server uses, and every object removed at the end.
class ServerRegistry : public ::testing::Test {
 protected:
  // The semaphore key has to be set before the first claim, so the fixture does it ahead of every
  // test body.
  ServerRegistry() { kv::gdbserver::internal::set_registry_semaphore_key(semaphore_key); }
  // System V objects outlive their processes. This process gives up its own slot first, then
  // whatever a killed child or a failed test left is looked up by key and removed.
  ~ServerRegistry() override {
    kv::gdbserver::release_server_registry();
    for (std::int32_t key : {key_a, key_b})
      if (const int id = ::shmget(key, 0, 0); id >= 0) ::shmctl(id, IPC_RMID, nullptr);
    if (const int id = ::semget(semaphore_key, 0, 0); id >= 0) ::semctl(id, 0, IPC_RMID);
  }

  kv::testing::SharedSandbox sandbox;
  // Each process gets a block of 16 keys: the low 20 bits of its id, shifted by 4, under
  // 0x7E000000. Process 0x1234 gets 0x7E012340 for the semaphore and the next two for the
  // segments. The base must stay declared above the keys, because members are initialized in
  // declaration order.
  const std::int32_t base = 0x7E000000 | (::getpid() & 0xFFFFF) << 4;
  const std::int32_t semaphore_key = base;
  const std::int32_t key_a = base + 1;
  const std::int32_t key_b = base + 2;
};

// The child packs both results into its exit code, 1 for key_a and 2 for key_b, so 2 means the
// held key was refused and the free one granted.
TEST_F(ServerRegistry, SecondServerOnTheSameKeyIsRefusedWhileAnotherKeyIsFree) {
  ASSERT_TRUE(claim_registry_slot(key_a));
  EXPECT_EQ(segment_mode(key_a), 0600u);
  const pid_t other = start_child(
      [&] { return (claim_registry_slot(key_a) ? 1 : 0) + (claim_registry_slot(key_b) ? 2 : 0); });
  EXPECT_EQ(wait_child(other), 2);
}

TEST_F(ServerRegistry, SegmentOfAKilledServerIsClearedAndClaimedByTheNextOneAlone) {
  const pid_t killed = start_child([&] {
    // SIGKILL lets no cleanup run, so the slot stays marked. A failed claim returns 0 instead and
    // stops the test at the exit code check.
    if (claim_registry_slot(key_a)) ::raise(SIGKILL);
    return 0;
  });
  ASSERT_EQ(wait_child(killed), 128 + SIGKILL);
  ASSERT_TRUE(segment_exists(key_a)) << "left behind, its slot still marked";
  EXPECT_TRUE(claim_registry_slot(key_a));
}

TEST_F(ServerRegistry, OfTwoServersStartedTogetherExactlyOneWins) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // The gates are made before the children start, so all three processes meet at the same ones.
    Gate start, claimed, finish;
    std::vector<pid_t> servers;
    for (int i = 0; i < 2; ++i)
      servers.push_back(start_child([&] {
        start.wait();
        const bool won = claim_registry_slot(key_a);
        claimed.open();
        // The winner must stay alive until both have tried. If it ended early, the second server
        // could rightly take over the slot of a dead one, and the sum would be 2.
        finish.wait();
        return won ? 1 : 0;
      }));
    start.open(2);
    // One wait for each child's open, so finish opens only after both claims are decided.
    claimed.wait();
    claimed.wait();
    finish.open(2);
    EXPECT_EQ(wait_child(servers[0]) + wait_child(servers[1]), 1);
  }
}

TEST_F(ServerRegistry, SemaphoreStaysWhileAnyServerIsAttachedAndGoesWithTheLast) {
  Gate claimed, finish;
  // Here the child exits with 0 for success, and it releases its slot itself before ending, which
  // makes it the last one attached.
  const pid_t other = start_child([&] {
    const bool won = claim_registry_slot(key_a);
    claimed.open();
    finish.wait();
    kv::gdbserver::release_server_registry();
    return won ? 0 : 1;
  });
  claimed.wait();
  ASSERT_TRUE(claim_registry_slot(key_b));
  // This process leaves first: its own segment goes at once, while the semaphore has to stay for
  // the child.
  kv::gdbserver::release_server_registry();
  EXPECT_FALSE(segment_exists(key_b));
  EXPECT_TRUE(semaphore_exists(semaphore_key)) << "the other server still holds its slot";
  EXPECT_TRUE(segment_exists(key_a));
  finish.open();
  EXPECT_EQ(wait_child(other), 0);
  EXPECT_FALSE(segment_exists(key_a));
  EXPECT_FALSE(semaphore_exists(semaphore_key));
}

TEST_F(ServerRegistry, ClaimRetriesEightTimesHalfASecondApart) {
  Gate claimed, finish;
  const pid_t holder = start_child([&] {
    const bool won = claim_registry_slot(key_a);
    claimed.open();
    finish.wait();
    return won ? 0 : 1;
  });
  claimed.wait();
  const std::int64_t before = sandbox.clock.now();
  EXPECT_FALSE(kv::gdbserver::claim_registry_slot_with_retries(key_a));
  // Eight waits of 500,000 make 4,000,000, four seconds in all. The exact comparison works because
  // the time is read from the sandbox's clock.
  EXPECT_EQ(sandbox.clock.now() - before, 8 * 500'000);
  finish.open();
  EXPECT_EQ(wait_child(holder), 0);
  // With the holder ended, the same call on the same key succeeds.
  EXPECT_TRUE(kv::gdbserver::claim_registry_slot_with_retries(key_a));
}

// Objects that others could use or that another user made: the claim fails
// and leaves them as they are.
TEST_F(ServerRegistry, ObjectsOfAnotherUserOrOpenToOthersAreRefused) {
  struct Case {
    const char* name;
    bool semaphore;
    std::uint32_t mode;
    bool other_user;
  };
  const Case cases[] = {
      {"segment open to others", false, 0666, false},  {"segment open to the group", false, 0660, false},
      {"semaphore open to others", true, 0666, false}, {"segment of another user", false, 0600, true},
      {"semaphore of another user", true, 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_user && ::geteuid() != 0) continue;  // only root can make objects as another user
    const std::int32_t key = c.semaphore ? semaphore_key : key_a;
    // This runs in a child, since giving up root cannot be undone there and must not reach the
    // test process. The exit codes 1, 2 and 3 tell which step failed.
    const auto make = [&] {
      if (c.other_user && ::setresuid(65534, 65534, 65534) != 0) return 1;
      // IPC_EXCL makes a leftover object an error instead of quietly reusing it with its old mode.
      const int id = c.semaphore ? ::semget(key, 2, IPC_CREAT | IPC_EXCL | static_cast<int>(c.mode))
                                 : ::shmget(key, kv::gdbserver::kRegistrySegmentSize,
                                            IPC_CREAT | IPC_EXCL | static_cast<int>(c.mode));
      if (id < 0) return 2;
      // A usable lock, so only the ownership check can refuse it.
      unsigned short free_lock[2] = {1, 0};
      return c.semaphore && ::semctl(id, 0, SETALL, free_lock) != 0 ? 3 : 0;
    };
    ASSERT_EQ(wait_child(start_child(make)), 0);
    // The claim is on key_a in every case; a semaphore case puts its object under the semaphore
    // key that this claim goes through.
    EXPECT_FALSE(claim_registry_slot(key_a));
    EXPECT_TRUE(c.semaphore ? semaphore_exists(key) : segment_exists(key));
    // Both objects go before the next case, whose exclusive creation would otherwise fail with
    // exit code 2.
    if (const int id = ::shmget(key_a, 0, 0); id >= 0) ::shmctl(id, IPC_RMID, nullptr);
    if (const int id = ::semget(semaphore_key, 0, 0); id >= 0) ::semctl(id, 0, IPC_RMID);
    sandbox.restart();
    // Set again after the restart, so that the next case claims through the test's own semaphore.
    kv::gdbserver::internal::set_registry_semaphore_key(semaphore_key);
  }
}

}  // namespace
