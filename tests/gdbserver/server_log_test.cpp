// The server's debug file: depth, indentation, a second file, a killed server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "kv/gdbserver/server_log.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "kv/trace_log.h"

namespace {

// Returns the log in readable form: the file is stored scrambled, so it is decoded as a whole
// before it is split. A carriage return at a line's end is removed, so tests compare the text
// alone.
std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream clear(kv::unscramble_log(kv::testing::read_file(path)));
  for (std::string line; std::getline(clear, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The path is built from the temporary folder, so `dir` has to be declared before it.
class ServerLog : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  std::string path = dir.file("gdbserver.log");
};

TEST_F(ServerLog, StartsWithTheCommandLineWithValuesRedactedAndEndsWithDone) {
  // The command line must be set before the file is opened, because the two header lines are
  // written at that point. Option values are replaced by "*", so the log names the option without
  // its value.
  kv::set_log_command_line({"/opt/kv/kvgdbserver_console", "-device=secret", "-startserver"});
  kv::gdbserver::open_server_debug_file(path, false);
  kv::debug_log("working");
  kv::gdbserver::finish_debug_log();
  const auto lines = file_lines(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("CMDLINE = ", 0), 0u);
  EXPECT_NE(lines[0].find("-device=*"), std::string::npos);
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("Paramstr(0) = ", 0), 0u);
  EXPECT_EQ(lines[2], "working");
  EXPECT_EQ(lines[3], "Done.");
  EXPECT_FALSE(kv::debug_log_file_open());
}

TEST_F(ServerLog, LeaveAtDepthZeroIsReportedAndTheDepthStaysZero) {
  kv::gdbserver::open_server_debug_file(path, false);
  // No routine has been entered, so this leave has no partner. Its message follows the two header
  // lines, and the next line has no indentation because the depth did not go below 0.
  kv::debug_log_leave();
  EXPECT_EQ(kv::debug_log_depth(), 0);
  kv::debug_log("after");
  kv::gdbserver::finish_debug_log();
  const auto lines = file_lines(path);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "DEBUGICD : error in keeping routine depth");
  EXPECT_EQ(lines[3], "after");
}

TEST_F(ServerLog, LinesAreIndentedFiveBlanksPerOpenRoutineAndStampedWhenTimed) {
  // Both rounds use the same path, and the fixed line positions hold in the second because opening
  // starts the file anew.
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed);
    kv::gdbserver::open_server_debug_file(path, timed);
    kv::debug_log_enter("outer(1)");
    kv::debug_log_enter("inner(2)");
    kv::debug_log("Result = 0");
    kv::debug_log_leave();
    kv::debug_log_leave();
    kv::gdbserver::finish_debug_log();
    const auto lines = file_lines(path);
    ASSERT_GE(lines.size(), 5u);
    const std::string stamp = timed ? R"(\[[^\]]+\])" : "";
    // An enter line is written at the depth before it is raised: outer has no blanks, inner has 5
    // and the text within it 10. Index 3 is inner, after two header lines and outer.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(stamp + "     inner\\(2\\)"))) << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(stamp + "          Result = 0"))) << lines[4];
  }
}

TEST_F(ServerLog, SecondFileFinishesTheFirstWithTheNewPath) {
  const std::string second = dir.file("second.log");
  kv::gdbserver::open_server_debug_file(path, false);
  // The open routine puts the first file at depth 1, which is why its closing line carries five
  // blanks. The new file does not inherit that depth.
  kv::debug_log_enter("routine()");
  kv::gdbserver::open_server_debug_file(second, false);
  kv::debug_log("in the second");
  kv::gdbserver::finish_debug_log();
  const auto first_lines = file_lines(path);
  ASSERT_FALSE(first_lines.empty());
  EXPECT_EQ(first_lines.back(), "     Opening new debug file = " + second);
  const auto second_lines = file_lines(second);
  // Two header lines, the one message and "Done." make four.
  ASSERT_EQ(second_lines.size(), 4u);
  EXPECT_EQ(second_lines[0].rfind("CMDLINE = ", 0), 0u);
  EXPECT_EQ(second_lines[2], "in the second") << "the new file starts at depth 0";
}

// SIGKILL cannot be caught and runs no exit handlers, so only lines already handed to the system
// survive. Output still held in the child's own buffers would be missing here.
TEST_F(ServerLog, ServerKilledWithSigkillLeavesEveryLineWrittenSoFar) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    kv::gdbserver::open_server_debug_file(path, true);
    for (int i = 0; i < 50; ++i) kv::debug_log("line " + std::to_string(i));
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Confirms that the signal ended the child and not the _exit after it.
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto lines = file_lines(path);
  // Two header lines and 50 messages. No "Done." follows, since the child did not finish its log.
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_NE(lines.back().find("line 49"), std::string::npos);
}

}  // namespace
