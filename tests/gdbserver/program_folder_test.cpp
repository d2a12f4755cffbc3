// The program run from its folder in the build tree, laid out as an install.
#include <gtest/gtest.h>

#include <filesystem>

#include "kv/testing/temp_dir.h"
#include "server_process.h"

namespace {

using kv::gdbserver::testing::run_server;

TEST(ProgramFolder, HoldsTheLibrariesBesideTheProgram) {
  const std::filesystem::path folder = std::filesystem::path(KV_GDBSERVER).parent_path();
  for (const char* file :
       {"dbgplug/sessionlib_arm.so", "dbgplug/Kelvane/libdebugcore.so", "dbgplug/Kelvane/libflashprog.so",
        "dbgplug/Kelvane/probeport.so", "dbgplug/Kelvane/vesk_devices_arm.ini"})
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << file;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "dbgplug/Kelvane/supportFiles_ARM"));
}

TEST(ProgramFolder, ProgramStartsWithTheBanner) {
  kv::testing::TempDir dir;
  const auto run = run_server(KV_GDBSERVER, {}, dir.file("console.txt"));
  EXPECT_EQ(run.output.rfind("\nKelvane GDB Server for Arm(R) devices, Version 6.83.00.00\n\n", 0), 0u)
      << run.output;
}

}  // namespace
