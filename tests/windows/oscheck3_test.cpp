// The Windows family and the WOW64 answer, asked of kernel32.
#include "kv/parport/oscheck3.h"

#include <gtest/gtest.h>

#include "parport_fixture.h"

namespace kvtest {
namespace {

using OsCheckTest = ParportTest;

TEST_F(OsCheckTest, Wow64IsAskedOnceItWasAnswered) {
  // Both answers are tried, because a no has to be kept just as firmly as a yes.
  for (bool wow64 : {true, false}) {
    kv::reset_all_units();
    api.wow64_questions = 0;
    api.wow64 = wow64;
    EXPECT_EQ(kv::parport::is_wow64_process(), wow64);
    // The fake now says the opposite; a second question would show both in the result and in the
    // count.
    api.wow64 = !wow64;
    EXPECT_EQ(kv::parport::is_wow64_process(), wow64) << "the first answer is kept";
    EXPECT_EQ(api.wow64_questions, 1);
  }
}

TEST_F(OsCheckTest, MissingWow64EntryReadsAsNotWow64AndIsLookedUpAgain) {
  // No value means that the entry point is missing. That result is not kept, so two calls look it
  // up twice.
  api.wow64 = std::nullopt;
  EXPECT_FALSE(kv::parport::is_wow64_process());
  EXPECT_FALSE(kv::parport::is_wow64_process());
  EXPECT_EQ(api.wow64_questions, 2);
}

TEST_F(OsCheckTest, NonNtSystemIsReportedOnce) {
  api.platform = 1;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(kv::parport::is_windows_nt());
  EXPECT_EQ(log.status_lines, std::vector<std::string>{"Windows 3.1x/95 detected."});
  // What is remembered is that the line was written, not the family: the answer follows the change
  // to platform 2 at once.
  api.platform = 2;
  EXPECT_TRUE(kv::parport::is_windows_nt());
  EXPECT_EQ(log.status_lines.size(), 1u);
}

}  // namespace
}  // namespace kvtest
