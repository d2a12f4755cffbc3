// execute_command: what it hands the command runner and what it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/arm/arm_core_model.h"
#include "kv/debugcore_api.h"
#include "kv/engine/command_runner.h"
#include "kv/engine/session_flags.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using namespace kv::engine;

// Stands in for the command interpreter. It copies each line, since the view may not outlive the
// call, and answers with whatever command number the test has set.
class RecordingRunner final : public CommandRunner {
 public:
  void execute_command_line(std::string_view line) override {
    lines.emplace_back(line);
    // Raised while the command runs, so execute_command has to look at the request after the
    // runner returns.
    if (refresh) request_refresh();
  }
  std::int32_t current_command() override { return command; }

  std::vector<std::string> lines;
  std::int32_t command = 1;
  bool refresh = false;
};

class ExecuteCommandTest : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
  RecordingRunner runner;
  // Declared after `runner`, so it is destroyed first, while the runner it refers to still exists.
  ScopedCommandRunner use{runner};
};

TEST_F(ExecuteCommandTest, PassesTheLineUnchangedAndReportsARefreshOnce) {
  EXPECT_EQ(execute_command("  md 0x20000000 ; dump"), KV_COMMAND_EXECUTED);
  runner.refresh = true;
  EXPECT_EQ(execute_command("reset"), KV_COMMAND_EXECUTED_REFRESH);
  // The same line now answers plain executed, which proves the earlier answer used up the request.
  runner.refresh = false;
  EXPECT_EQ(execute_command("reset"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(runner.lines, (std::vector<std::string>{"  md 0x20000000 ; dump", "reset", "reset"}));
}

TEST_F(ExecuteCommandTest, HelpRunsNothing) {
  // Letter case and surrounding blanks, tabs and line ends make no difference.
  for (const char* line : {"help", " HELP ", "\tHelp\r\n"})
    EXPECT_EQ(execute_command(line), KV_COMMAND_EXECUTED);
  // Help reports a request that was raised outside any command, although the runner is never
  // called.
  request_refresh();
  EXPECT_EQ(execute_command("help"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_TRUE(runner.lines.empty());
}

// An unknown line keeps a pending refresh for the next command that runs.
TEST_F(ExecuteCommandTest, AnUnknownCommandGivesMinusOneAndKeepsTheRefreshRequest) {
  request_refresh();
  runner.command = kUnknownCommand;
  EXPECT_EQ(execute_command("frobnicate"), KV_COMMAND_NOT_RECOGNISED);
  EXPECT_TRUE(refresh_requested());
  // Any number other than kUnknownCommand would do here; the request left from the unknown line is
  // reported and cleared by this one.
  runner.command = 7;
  EXPECT_EQ(execute_command("go"), KV_COMMAND_EXECUTED_REFRESH);
  EXPECT_FALSE(refresh_requested());
}

TEST_F(ExecuteCommandTest, WithoutACommandRunnerEveryLineIsUnknown) {
  // Takes out the runner the fixture installed. A null line then gets the same answer as a real
  // one.
  set_command_runner(nullptr);
  EXPECT_EQ(execute_command("go"), KV_COMMAND_NOT_RECOGNISED);
  EXPECT_EQ(execute_command(nullptr), KV_COMMAND_NOT_RECOGNISED);
}

// Only a run the debugger started blocks the line; a core found running does not.
TEST_F(ExecuteCommandTest, ARunTheDebuggerStartedRefusesLinesUntilItStops) {
  kv::arm::current_core_runtime().processor_state = kv::arm::Running;
  set_run_in_progress(true);
  EXPECT_EQ(execute_command("md 0"), KV_COMMAND_NOT_RECOGNISED);
  EXPECT_TRUE(runner.lines.empty());
  // Only the flag is cleared; processor_state still says Running, so the flag alone decides
  // whether the line goes through.
  set_run_in_progress(false);
  EXPECT_EQ(execute_command("md 0"), KV_COMMAND_EXECUTED);
  EXPECT_EQ(runner.lines.size(), 1u);
}

}  // namespace
