// Runs the log tools as a user would and checks what they print and write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kv/testing/temp_dir.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun run(const std::string& command) {
  ToolRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LogTools : public ::testing::Test {
 protected:
  kv::testing::TempDir dir;
  std::string log = dir.file("demo.log");
  ToolRun unscramble(const std::string& path) {
    return run(shell_quoted(KV_LOG_UNSCRAMBLE) + " " + shell_quoted(path));
  }
};

TEST_F(LogTools, DemoShowsNestedLinesSettingsAndTheFailingHost) {
  ToolRun demo = run(shell_quoted(KV_LOG_DEMO) + " " + shell_quoted(log));
  ASSERT_EQ(demo.status, 0) << demo.out;
  EXPECT_TRUE(has(demo.out, "\nDUV:kvlog_demo\n")) << demo.out;
  EXPECT_TRUE(has(demo.out, "\n     DUV:nested_routine\n"));
  EXPECT_TRUE(has(demo.out, "\n          DUV:two levels down\n"));
  EXPECT_TRUE(has(demo.out, "debug file: " + log + "\n"));
  EXPECT_TRUE(has(demo.out, "settings: ProbeName=probe-1 ServerPort=7224 UseSwd=TRUE Missing=-1\n"));
  EXPECT_TRUE(has(demo.out, "host(U): Error reading from INI File\n"));
  EXPECT_TRUE(has(demo.out, "settings: with a failing host ServerPort=1234 (the default)\n"));
  EXPECT_TRUE(has(demo.out, "closed debug file: " + log));

  std::string raw = kv::testing::read_file(log);
  EXPECT_FALSE(has(raw, "round_trip_settings"));
  ToolRun clear = unscramble(log);
  ASSERT_EQ(clear.status, 0) << clear.out;
  EXPECT_EQ(clear.out.rfind("CMDLINE = " + std::string(KV_LOG_DEMO) + " *\n", 0), 0u) << clear.out;
  EXPECT_FALSE(has(clear.out, "demo.log\nParamstr"));  // the argument is not shown
  EXPECT_TRUE(has(clear.out, "\n     round_trip_settings\n"));
  EXPECT_TRUE(has(clear.out,
                  "\n          GET_INI_INTEGER(/opt/kelvane/ide/plugins/dbgplug/Kelvane/kvlog-demo.ini,"
                  "DEMO,ServerPort,1234)=1234\n"));
  EXPECT_FALSE(has(clear.out, "\r"));
  ToolRun raw_clear = run(shell_quoted(KV_LOG_UNSCRAMBLE) + " --raw " + shell_quoted(log));
  EXPECT_TRUE(has(raw_clear.out, "\r\n     round_trip_settings\r\n"));
}

TEST_F(LogTools, LinesSurviveAnExitWithoutClose) {
  ToolRun demo = run(shell_quoted(KV_LOG_DEMO) + " --exit-without-close " + shell_quoted(log));
  ASSERT_EQ(demo.status, 0) << demo.out;
  ToolRun clear = unscramble(log);
  EXPECT_TRUE(has(clear.out, "a 2 ms delay took ")) << clear.out;
  EXPECT_FALSE(has(clear.out, "Done."));
}

TEST_F(LogTools, ProgramEndWritesDoneIntoAnOpenFile) {
  ToolRun demo = run(shell_quoted(KV_LOG_DEMO) + " --leave-open " + shell_quoted(log));
  ASSERT_EQ(demo.status, 0) << demo.out;
  ToolRun clear = unscramble(log);
  EXPECT_TRUE(has(clear.out, "Detaching Debug Output!\nDone.\n")) << clear.out;
}

TEST_F(LogTools, DemoDefaultsToAFileInTheTempFolder) {
  ToolRun demo = run("TMPDIR=" + shell_quoted(dir.path()) + " " + shell_quoted(KV_LOG_DEMO));
  ASSERT_EQ(demo.status, 0) << demo.out;
  std::size_t at = demo.out.find("debug file: " + dir.path() + "/kvlog-demo-");
  ASSERT_NE(at, std::string::npos) << demo.out;
  std::size_t start = at + std::string("debug file: ").size();
  std::string path = demo.out.substr(start, demo.out.find('\n', start) - start);
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

TEST_F(LogTools, UnscrambleReportsUsageAndUnreadableFiles) {
  EXPECT_EQ(run(shell_quoted(KV_LOG_UNSCRAMBLE)).status, 2);
  ToolRun missing = unscramble(dir.file("missing.log"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(has(missing.out, "cannot read"));
}

}  // namespace
