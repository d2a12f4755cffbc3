/*
 * Drives the two debug traces through their open, write and flush calls and compares the files
 * they leave byte for byte. Lines are collected in memory while a trace is on and reach the file
 * at a flush, which also ends the trace. The first trace indents by routine depth, five blanks a
 * level, so each enter needs its leave; the second numbers its items instead. finish_debug_texts
 * stands in for process exit and adds a closing "Done." to an open trace, which a plain flush does
 * not.
 */
#include "kv/dbinfo/debug_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::dbinfo {
namespace {

using kv::testing::read_file;

class DebugText : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  // Built from dir, so it must stay declared after it; this only forms the path and creates no
  // file.
  std::string trace_file = dir.file("trace.txt");
};

TEST_F(DebugText, LinesAreIndentedByRoutineDepthAndWrittenAtExit) {
  ASSERT_TRUE(debugtext_open(trace_file));
  debugtext_enter("A");
  debugtext_writeln("x");
  debugtext_add_line("p1");
  debugtext_add_line("p2");
  debugtext_writeln(".");
  debugtext_enter("B");
  debugtext_writeln("y");
  debugtext_leave();
  debugtext_leave();
  // One leave more than the two enters: it adds the error line, and the depth stays at 0, so "z"
  // has no indent.
  debugtext_leave();
  debugtext_writeln("z");
  EXPECT_EQ(read_file(trace_file), "") << "nothing reaches the file before the flush";
  finish_debug_texts();
  EXPECT_EQ(read_file(trace_file),
            "A\r\n"
            "     x\r\n"
            "     p1     p2     .\r\n"
            "     B\r\n"
            "          y\r\n"
            "DEBUGTEXT : error in keeping routine depth\r\n"
            "z\r\n"
            "Done.\r\n");
  EXPECT_FALSE(debugtext_on());
}

TEST_F(DebugText, OffTraceKeepsNothingAndFlushEndsTheTrace) {
  // Entering while the trace is off must not count either, or "kept" would be indented.
  debugtext_enter("before");
  debugtext_writeln("dropped");
  ASSERT_TRUE(debugtext_open(trace_file));
  debugtext_writeln("kept");
  debugtext_flush();
  EXPECT_FALSE(debugtext_on());
  debugtext_enter("after");
  debugtext_writeln("dropped too");
  debugtext_flush();
  EXPECT_EQ(read_file(trace_file), "kept\r\n");
}

TEST_F(DebugText, OpeningAgainFlushesTheFirstFileAndStartsAtDepthZero) {
  const std::string second = dir.file("second.txt");
  ASSERT_TRUE(debugtext_open(trace_file));
  debugtext_enter("outer");
  debugtext_writeln("first");
  ASSERT_TRUE(debugtext_open(second));
  // The flush starts its first line with the depth of the moment.
  EXPECT_EQ(read_file(trace_file), "     outer\r\n     first\r\n");
  debugtext_writeln("second");
  debugtext_flush();
  EXPECT_EQ(read_file(second), "second\r\n");
  ASSERT_TRUE(debugtext_open(second));
  debugtext_flush();
  EXPECT_EQ(read_file(second), "") << "the file is created anew";
}

TEST_F(DebugText, AFileThatCannotBeCreatedLeavesTheTraceOff) {
  EXPECT_FALSE(debugtext_open(dir.file("no/such/folder/trace.txt")));
  EXPECT_FALSE(debugtext_on());
  EXPECT_FALSE(debugtext2_open(dir.path()));
  EXPECT_FALSE(debugtext2_on());
}

TEST_F(DebugText, DebugintItemsCarryTheirNumberAndGetDoneAtExit) {
  ASSERT_TRUE(debugtext2_open(trace_file));
  debugtext2_add_line("a");
  debugtext2_writeln("b");
  finish_debug_texts();
  EXPECT_EQ(read_file(trace_file),
            "[00000001]    a"
            "[00000002]    b\r\n"
            "[00000003]    Done.\r\n");
  EXPECT_FALSE(debugtext2_on());
}

TEST_F(DebugText, RoutineGuardLeavesOnlyWhatItEntered) {
  {
    DebugTextRoutine off("not traced");
    // Opened while the first guard is alive: had its destructor left a routine it never entered, a
    // depth error line would come first in the file.
    ASSERT_TRUE(debugtext_open(trace_file));
  }
  debugtext_writeln("depth 0, no depth error");
  {
    DebugTextRoutine on("routine");
    debugtext_writeln("inside");
  }
  debugtext_writeln("outside");
  debugtext_flush();
  EXPECT_EQ(read_file(trace_file), "depth 0, no depth error\r\nroutine\r\n     inside\r\noutside\r\n");
}

TEST_F(DebugText, ProcessExitWritesDoneAndTheCollectedLines) {
  // The block runs in a child process, and std::exit does not destroy the fixture there, so the
  // lines must be written by the exit handling itself. The parent reads the file afterwards.
  EXPECT_EXIT(
      {
        debugtext_open(trace_file);
        debugtext_writeln("last words");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(trace_file), "last words\r\nDone.\r\n");
}

}  // namespace
}  // namespace kv::dbinfo
