// The session library's build of the debug-text traces: they write what a
// flush hands them, but nothing at exit, where the debug library's build adds
// "Done." and writes the collected lines (tests/dbinfo/debug_text_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kv/dbinfo/debug_text.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"

namespace kv::dbinfo {
namespace {

using kv::testing::read_file;

class SessionDebugText : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  std::string trace_file = dir.file("trace.txt");
  std::string debugint_file = dir.file("ieee695.dat");
};

TEST_F(SessionDebugText, ProcessExitWritesNeitherTheCollectedLinesNorDone) {
  EXPECT_EXIT(
      {
        debugtext_open(trace_file);
        debugtext_writeln("last words");
        debugtext2_open(debugint_file);
        debugtext2_writeln("last item");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_TRUE(std::filesystem::exists(trace_file)) << "the traces were on";
  EXPECT_EQ(read_file(trace_file), "");
  EXPECT_EQ(read_file(debugint_file), "");
}

TEST_F(SessionDebugText, AFlushStillWritesTheLines) {
  ASSERT_TRUE(debugtext_open(trace_file));
  debugtext_enter("routine");
  debugtext_writeln("inside");
  debugtext_leave();
  debugtext_flush();
  EXPECT_EQ(read_file(trace_file), "routine\r\n     inside\r\n");
}

}  // namespace
}  // namespace kv::dbinfo
