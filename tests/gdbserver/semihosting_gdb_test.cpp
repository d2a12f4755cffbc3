// gdb-multiarch loads the semihosting image into the emulated Cortex-M4's
// RAM and runs it under the server in this process: once with the telnet
// console (a loopback client reads the greeting and types a line), once
// with the console through GDB's File-I/O; host files go to the working
// folder or to SEMIHOSTING_FOLDER, never outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "command_output.h"
#include "emulated_server_target.h"
#include "free_port.h"
#include "kv/gdbserver/semihosting.h"
#include "kv/gdbserver/semihosting_telnet.h"
#include "kv/gdbserver/server_options.h"
#include "kv/testing/temp_dir.h"
#include "kvfw/firmware.h"
#include "locked_console.h"
#include "raw_rsp_client.h"
#include "running_servers.h"

namespace kv::gdbserver {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGreeting = "Hello from the semihosting image\n";
constexpr std::string_view kFileText = "written through semihosting\n";

std::string gdb_batch(std::uint16_t port, const std::vector<std::string>& commands) {
  std::string command = std::string(KV_GDB) + " -batch -nx " + KVFW_M4_SEMIHOSTING_ELF +
                        " -ex 'set remotetimeout 10' -ex 'target extended-remote :" + std::to_string(port) +
                        "'";
  for (const std::string& c : commands) command += " -ex '" + c + "'";
  return kv::elf::testing::command_output(command + " 2>&1");
}

class SemihostingGdb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.connected());
    ASSERT_TRUE(servers.running());
    setup_semihosting_console();
    folder = work.make_dir("folder");
  }
  void TearDown() override { free_semihosting_console(); }
  std::int32_t result(unsigned index) {
    return static_cast<std::int32_t>(target.word_at(KVFW_M4_SEMIHOSTING_RESULTS + 4 * index));
  }
  // The results of the host-file calls: handles 4 and 5, the whole text, the ".." name refused.
  void expect_host_files_in(const std::string& where) {
    const std::vector<std::int32_t> expected = {4, 0, 0, 5, 32 - static_cast<std::int32_t>(kFileText.size()),
                                                0, -1};
    for (unsigned i = 0; i < expected.size(); ++i)
      EXPECT_EQ(result(3 + i), expected[i]) << "result " << 3 + i;
    EXPECT_EQ(kv::testing::read_file(where + "/kvfw_semihosting.txt"), kFileText);
    EXPECT_FALSE(fs::exists(fs::path(where).parent_path() / "kvfw_outside.txt"));
    EXPECT_TRUE(console.printed("Target program exited through semihosting (SYS_EXIT)."));
  }

  testing::EmulatedServerTarget target;
  testing::LockedConsole console;
  testing::RunningServers servers;
  kv::testing::TempDir work;
  std::string folder;
};

TEST_F(SemihostingGdb, TheTelnetConsoleShowsTheTextAndCompletesTheRead) {
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  // The console server from an earlier "semihosting" command: the client is
  // there before the program writes.
  const std::uint16_t port = testing::free_loopback_port();
  ASSERT_TRUE(start_telnet_server("127.0.0.1", port));
  testing::RawRspClient client(port);
  ASSERT_TRUE(client.connected());
  auto gdb = std::async(std::launch::async, [&] {
    return gdb_batch(servers.base(), {"load", "monitor semihosting 1 " + std::to_string(port), "continue"});
  });
  EXPECT_EQ(client.receive_until(kGreeting, 1),
            std::string(kConsoleGreeting) + "\r\n" + std::string(kGreeting));
  client.send("typed on the console\r\n");
  const std::string shown = client.receive_until("console\n", 1);
  const std::string out = gdb.get();
  fs::current_path(before);
  SCOPED_TRACE(out);
  EXPECT_EQ(shown, "typed on the console\n");
  EXPECT_EQ(result(0), 0);
  EXPECT_EQ(result(1), 63 - 21);
  EXPECT_EQ(result(2), 0);
  expect_host_files_in(folder);
}

TEST_F(SemihostingGdb, TheConsoleThroughGdbAndTheSemihostingFolder) {
  const std::vector<std::string> arguments = program_arguments();
  std::vector<std::string> with_folder = arguments;
  with_folder.push_back("-SEMIHOSTING_FOLDER=" + folder);
  set_program_arguments(with_folder);
  const std::string out = gdb_batch(
      servers.base(),
      {"load", "set var kvfw_read_line = 0", "monitor semihosting 2 0", "continue", "print kvfw_finished"});
  set_program_arguments(arguments);
  SCOPED_TRACE(out);
  EXPECT_NE(out.find(kGreeting), std::string::npos);
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\$1 = 1\b)")));
  EXPECT_EQ(result(0), 0);
  expect_host_files_in(folder);
}

}  // namespace
}  // namespace kv::gdbserver
