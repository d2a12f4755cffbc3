// A segment or semaphore under the registry's key that someone else controls
// is never used: the registry then reads nothing and writes nothing.
#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "kv/shared_probe_registry.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/registry_sandbox.h"
#include "kv/testing/shared_sandbox.h"

namespace {

// Each table case plants a System V object under the sandbox's key before the registry starts,
// then starts the registry and tries its reads and writes. A refused segment is never attached. A
// refused semaphore leaves the segment attached, but without a lock every access still comes back
// empty or 0.
constexpr uid_t kNobody = 65534;

// IPC_EXCL makes planting fail if the key is already in use, so the object under test is really
// the planted one. The two texts give a wrongly accepted segment something to read, so the empty
// results below mean refusal.
bool plant_segment(int key, int mode) {
  const int id = ::shmget(key, 4096, IPC_CREAT | IPC_EXCL | mode);
  if (id < 0) return false;
  void* address = ::shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) return false;
  std::strcpy(static_cast<char*>(address) + 100, "IOR:planted");
  std::strcpy(static_cast<char*>(address) + 900, "planted probe");
  // Detaching does not remove the segment; it stays under the key for the registry to find.
  return ::shmdt(address) == 0;
}

bool plant_semaphore(int key, int mode) {
  const int id = ::semget(key, 1, IPC_CREAT | IPC_EXCL | mode);
  // A value of 1 leaves the lock free, so a later failure cannot come from waiting for a holder.
  return id >= 0 && ::semctl(id, 0, SETVAL, 1) == 0;
}

// Plants as the unprivileged user "nobody" (only a root test run can).
bool plant_as_nobody(const std::function<bool()>& plant) {
  return kv::testing::run_in_child([&plant] {
           // The group has to change first: once the user is no longer root, setgid would be
           // denied.
           if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 1;
           return plant() ? 0 : 2;
         }) == 0;
}

TEST(RegistryOwnership, ObjectsThatOthersControlAreNeverUsed) {
  struct Case {
    const char* name;
    bool needs_root;
    std::function<bool(int key)> plant;
    bool segment_refused;
  };
  const Case cases[] = {
      {"world-writable segment", false, [](int key) { return plant_segment(key, 0666); }, true},
      {"group-readable segment", false, [](int key) { return plant_segment(key, 0640); }, true},
      {"segment of another user", true,
       [](int key) { return plant_as_nobody([key] { return plant_segment(key, 0600); }); }, true},
      {"world-writable semaphore", false, [](int key) { return plant_semaphore(key, 0666); }, false},
      {"semaphore of another user", true,
       [](int key) { return plant_as_nobody([key] { return plant_semaphore(key, 0600); }); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without root the cases that need another user are passed over, and the rest still run.
    if (c.needs_root && ::geteuid() != 0) continue;
    kv::testing::SharedSandbox shared;
    kv::testing::RegistrySandbox registry;
    ASSERT_TRUE(c.plant(registry.key()));
    kv::testing::CapturingLogSink log;

    kv::registry::init_shared_probe_registry();
    EXPECT_EQ(kv::registry::shared_memory_attached(), !c.segment_refused);
    EXPECT_EQ(log.contains("DUV:shmid refused: the segment is not private to this user"), c.segment_refused);
    // Here the segment is attached, so the foreign semaphore alone has to stop the accesses below.
    if (!c.segment_refused) {
      EXPECT_FALSE(kv::registry::create_semaphore());
    }

    EXPECT_EQ(kv::registry::read_shared_identifier(), "");
    EXPECT_EQ(kv::registry::read_registry_slot(1).str(), "");
    EXPECT_EQ(kv::registry::claim_registry_slot("mine"), 0u);
    EXPECT_EQ(kv::registry::write_shared_memory_string("mine", 1100, 169), 0u);
    EXPECT_EQ(kv::registry::release_registry_slot("planted probe"), 0u);
    kv::registry::finalize_shared_probe_registry();
  }
}

}  // namespace
