// The program run from its folder in the build tree, laid out as an install,
// on the default port and address (so these tests take the port's lock).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <chrono>
#include <filesystem>

#include "kv/gdbserver/server_registry.h"
#include "kv/gdbserver/startup.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "registry_children.h"
#include "server_process.h"

namespace {

using kv::gdbserver::testing::run_server;

// Passed to shmget below and to claim_registry_slot in the child, so it must match the key the
// program uses for its default port. With a different value the check for leftovers would pass for
// nothing and the second server would meet no conflict.
constexpr std::int32_t kDefaultSlotKey = 0x31011C38;
const std::string kLaunchFailure = "\nKelvane GDB Launch Failure : ";

// The default port's registry key is the same for every server on the
// machine: where the system allows it, the test and its servers get System V
// objects of their own, so test runs in other trees do not meet them.
class Program : public ::testing::Test {
 protected:
  // The result is not checked: where unshare is refused, the test stays in the machine's own
  // namespace. Servers and children started later inherit whichever namespace is in force.
  Program() { ::unshare(CLONE_NEWIPC); }
};

std::string folder_of(const std::string& program) {
  // parent_path drops the last slash, so it is put back: "/a/b/prog" gives "/a/b/", ready for a
  // relative name.
  return std::filesystem::path(program).parent_path().string() + "/";
}

TEST(ProgramFolder, HoldsTheLibrariesBesideTheProgram) {
  const std::filesystem::path folder = folder_of(KV_GDBSERVER);
  for (const char* file :
       {"dbgplug/sessionlib_arm.so", "dbgplug/Kelvane/eclipse_kvm4.so", "dbgplug/Kelvane/eclipse_kvm4prog.so",
        "dbgplug/Kelvane/probeport.so", "dbgplug/Kelvane/vesk_devices_arm.ini"})
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << file;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dbgplug/Kelvane/supportFiles_ARM"));
}

TEST_F(Program, PrintsTheBannerBindsTheSessionLibraryAndLeavesNoRegistryBehind) {
  kv::testing::TempDir dir;
  const auto run = run_server(KV_GDBSERVER, {}, dir.file("console.txt"));
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // rfind from position 0 can match only at the very start, so anything printed ahead of the
  // banner fails.
  EXPECT_EQ(run.output.rfind("\nKelvane GDB Server for Arm(R) devices, Version 6.83.00.00\n\n", 0), 0u)
      << run.output;
  EXPECT_NE(run.output.find("\nLoading library " + folder_of(KV_GDBSERVER) +
                            "dbgplug/sessionlib_arm.so ... Done.\n\n\n"),
            std::string::npos)
      << run.output;
  // Size 0 and no IPC_CREAT make this a pure lookup: a negative result means no such object was
  // found.
  EXPECT_LT(::shmget(kDefaultSlotKey, 0, 0), 0);
  EXPECT_LT(::semget(kv::gdbserver::kRegistrySemaphoreKey, 0, 0), 0);
}

TEST_F(Program, WithoutTheSessionLibraryReportsTheLaunchFailureAndExits96) {
  kv::testing::TempDir dir;
  // The library is removed from a copy, so the build tree's folder stays whole for the other
  // tests.
  const std::string program = kv::gdbserver::testing::copy_program_folder(KV_GDBSERVER, dir.file("install"));
  std::filesystem::remove(folder_of(program) + "dbgplug/sessionlib_arm.so");
  const auto run = run_server(program, {}, dir.file("console.txt"));
  EXPECT_EQ(run.exit_code, kv::gdbserver::kExitSessionLibraryMissing);
  const std::string library = folder_of(program) + "dbgplug/sessionlib_arm.so";
  EXPECT_NE(run.output.find("Loading library " + library + " ... \n" + kLaunchFailure +
                            "Error loading :" + library + "\n\n"),
            std::string::npos)
      << run.output;
}

TEST_F(Program, SecondServerOnTheSamePortWaitsAboutFourSecondsAndExits95) {
  kv::testing::SharedSandbox sandbox;
  kv::gdbserver::testing::Gate claimed, finish;
  // The child reports through its exit code whether it won the slot, and holds it until finish
  // opens.
  const pid_t first = kv::gdbserver::testing::start_child([&] {
    const bool won = kv::gdbserver::claim_registry_slot(kDefaultSlotKey);
    claimed.open();
    finish.wait();
    kv::gdbserver::release_server_registry();
    return won ? 0 : 1;
  });
  claimed.wait();
  kv::testing::TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const auto run = run_server(KV_GDBSERVER, {}, dir.file("console.txt"));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Must come before wait_child, which would otherwise block until the child's own wait runs out
  // after 10 s.
  finish.open();
  EXPECT_EQ(kv::gdbserver::testing::wait_child(first), 0);
  EXPECT_EQ(run.exit_code, kv::gdbserver::kExitRegistryTaken) << run.output;
  // The time covers the whole run, start-up included, hence the wide upper bound. It still lies
  // below the 10 s after which the child would give up the slot.
  EXPECT_GE(waited, std::chrono::milliseconds(3900));
  EXPECT_LT(waited, std::chrono::milliseconds(8000));
  EXPECT_NE(run.output.find(kLaunchFailure +
                            "Another GDB Server debug session is alreadyusing the same Server Port"),
            std::string::npos)
      << run.output;
  EXPECT_LT(::semget(kv::gdbserver::kRegistrySemaphoreKey, 0, 0), 0) << "the last server removed it";
}

}  // namespace
