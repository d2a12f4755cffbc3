// The target state a polling host sees, and its text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core_fixture.h"
#include "kv/engine/target_state.h"
#include "kv/session/forwarding.h"

namespace kv::session {
namespace {

using testing::CoreFixture;

class TargetState : public ::testing::Test, public CoreFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(use_device("KVTEST", "DUV=duv\n"));
    install_library(KV_STANDIN_SPARSE, "eclipse_duv.so");
    ASSERT_TRUE(Do_Load_Library("KVTEST", DUV));
  }
  // Microseconds the polls slept.
  std::int64_t slept_over(int polls, std::uint32_t expected_state) {
    const std::int64_t start = sandbox.clock.now();
    for (int i = 0; i < polls; ++i) EXPECT_EQ(forward_get_target_state(), expected_state);
    return sandbox.clock.now() - start;
  }
};

TEST_F(TargetState, NothingNewSleepsAMillisecondPerPollUnlessNoDelay) {
  // Polling reads the sandbox's clock, so the sleep is measured exactly: four polls give three
  // sleeps of 1000 microseconds each.
  session_core().no_delay = false;
  // The first 9 only becomes the previous state; every later one sleeps.
  EXPECT_EQ(slept_over(4, 9), 3000);
  EXPECT_TRUE(logged("Sleeping for 1ms"));
  session_core().no_delay = true;
  // The previous state is already 9 from the polls above, so all four of these would sleep if
  // no_delay did not stop them.
  EXPECT_EQ(slept_over(4, 9), 0);
}

TEST_F(TargetState, TheFatalFlagAndClosingAnswerWithoutTheLibrary) {
  session_core().no_delay = false;
  records.state().exception_flag = 1;
  // Here the first poll sleeps as well, 2 x 1000 microseconds, because the fatal answer does not
  // wait for a repeated state.
  EXPECT_EQ(slept_over(2, 11), 2000);
  EXPECT_TRUE(logged("VESK_FATAL_ERROR : RESULT = tgt_DebugInterfaceNotDetected"));
  // The exception flag is still 1, so getting 9 instead of 11 shows that closing is tested before
  // the fatal flag. It also skips the sleep, although no_delay is false.
  session_core().closing = true;
  EXPECT_EQ(slept_over(2, 9), 0);
  EXPECT_TRUE(logged("UNITVESK IS CLOSING"));
}

TEST_F(TargetState, TheSessionsRingComesFirstAndGivesTheText) {
  engine::push_target_state(engine::tgt_Halted, "halted by the session, with a text longer than the buffer");
  EXPECT_EQ(forward_get_target_state(), 1u);
  EXPECT_TRUE(logged("Result = MIDLEVEL (Target is Halted.)"));
  char text[8];
  // The fill makes sure the ending null comes from the call: 8 bytes hold seven characters and the
  // null.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(forward_get_state_string(text, sizeof text), 1);
  EXPECT_STREQ(text, "halted ");
  // No room at all: nothing written.
  text[0] = 'q';
  EXPECT_EQ(forward_get_state_string(text, 0), 0);
  EXPECT_EQ(text[0], 'q');
  // The first poll used up the pushed entry, so this one reaches the library.
  EXPECT_EQ(forward_get_target_state(), 9u);
  EXPECT_EQ(forward_get_state_string(text, sizeof text), 1);
  EXPECT_STREQ(text, "stand-i") << "from the library once the state came from it";
}

}  // namespace
}  // namespace kv::session
