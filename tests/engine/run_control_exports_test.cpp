// The run-control and target-state exports on the emulated M4 running
// kvfw_m4: resume and poll until the firmware halts, halt a running core,
// the 100 ms poll under the fake clock, the state texts, and a lost probe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kv/debugcore_api.h"
#include "kv/engine/session_flags.h"
#include "kvfw/firmware.h"
#include "run_fixture.h"

namespace enginetest {
namespace {

constexpr std::int64_t kPollInterval = 100'000;

class RunControlTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    drain_states();
  }
  // Pops what the connect left in the ring.
  void drain_states() {
    for (int n = 0; n < 30 && get_target_state() != KV_TGT_NOCHANGE; ++n) {
    }
  }
  std::string state_text() {
    char text[300] = {};
    get_state_string(text, sizeof text);
    return text;
  }
  // Polls (letting the fake clock move) until a state other than "no change" comes.
  std::uint32_t next_state() {
    for (int n = 0; n < 200; ++n) {
      const std::uint32_t state = get_target_state();
      if (state != KV_TGT_NOCHANGE) return state;
      t.clock().advance(kPollInterval + 1);
    }
    return KV_TGT_NOCHANGE;
  }
  std::size_t round_trips() { return t.probe().device().requests().size(); }
};

TEST_F(RunControlTest, AResumedFirmwareIsReportedRunningThenHaltedAtItsBreakpointInstruction) {
  enter_main_loop();
  drain_states();
  ASSERT_EQ(target_resume(), 1);
  EXPECT_EQ(next_state(), KV_TGT_RUNNING);
  EXPECT_EQ(state_text(), "");
  EXPECT_EQ(target_running(), 1);
  EXPECT_EQ(target_step(), 0);
  EXPECT_EQ(target_resume(), 0);
  EXPECT_EQ(execute_command("R0 1"), KV_COMMAND_NOT_RECOGNISED);

  set_break_flag();
  EXPECT_EQ(next_state(), KV_TGT_HALTED);
  EXPECT_EQ(state_text(), "Target is Halted.");
  EXPECT_TRUE(t.core_halted());
  EXPECT_EQ(core_pc(), KVFW_M4_BREAKPOINT);
  EXPECT_FALSE(kv::engine::run_in_progress());
  EXPECT_EQ(target_running(), 0);
}

TEST_F(RunControlTest, HaltStopsARunningCoreAndSaysSo) {
  ASSERT_EQ(target_resume(), 1);
  EXPECT_EQ(next_state(), KV_TGT_RUNNING);
  EXPECT_EQ(target_halt(), 1);
  EXPECT_TRUE(t.core_halted());
  EXPECT_FALSE(kv::engine::run_in_progress());
  EXPECT_EQ(next_state(), KV_TGT_HALTED);
  EXPECT_EQ(state_text(), "Target has halted.");
}

// The connect left the last significant state "not connected": the first
// poll reports the halted core, later ones within 100 ms touch no probe.
TEST_F(RunControlTest, AHaltedCoreIsPolledAtMostEvery100Milliseconds) {
  t.clock().advance(kPollInterval + 1);
  EXPECT_EQ(get_target_state(), KV_TGT_HALTED);
  EXPECT_EQ(state_text(), "Target is Halted.");
  const std::size_t after_poll = round_trips();
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(get_target_state(), KV_TGT_NOCHANGE);
    t.clock().advance(kPollInterval / 20);
  }
  EXPECT_EQ(round_trips(), after_poll);
  EXPECT_EQ(state_text(), "Target is Halted.");
  t.clock().advance(kPollInterval);
  get_target_state();
  EXPECT_GT(round_trips(), after_poll);
}

TEST_F(RunControlTest, StepMovesOneInstructionAndResetReportsSuccess) {
  run("PC F0");
  EXPECT_EQ(target_step(), 1);
  EXPECT_EQ(core_pc(), KVFW_M4_TWO_HALFWORDS + 2);
  EXPECT_EQ(target_reset(), 1);
  EXPECT_TRUE(t.core_halted());
}

TEST_F(RunControlTest, StateStringsAreCutToTheBuffer) {
  ASSERT_EQ(target_halt(), 1);
  ASSERT_EQ(get_target_state(), KV_TGT_HALTED);
  struct Case {
    std::uint32_t size;
    bool result;
    const char* text;
  } cases[] = {
      {1, false, ""}, {5, true, "Targ"}, {19, true, "Target has halted."}, {200, true, "Target has halted."}};
  for (const Case& c : cases) {
    char buffer[300];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(get_state_string(buffer, c.size), c.result ? 1 : 0) << c.size;
    EXPECT_STREQ(buffer, c.text) << c.size;
  }
  char untouched[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(get_state_string(untouched, 0), 0);
  EXPECT_EQ(untouched[0], 'x');
}

// Without the probe the link fails: the state is 11 on every call, and a step
// or a reset reports that it did not happen.
TEST_F(RunControlTest, ALostProbeGivesState11AndFailedStepsAndResets) {
  t.unplug();
  t.clock().advance(kPollInterval + 1);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(get_target_state(), KV_TGT_DEBUG_INTERFACE_NOT_DETECTED) << n;
    t.clock().advance(kPollInterval + 1);
  }
  EXPECT_NE(t.state().exception_flag, 0);
  EXPECT_EQ(target_step(), 0);
  EXPECT_EQ(target_reset(), 0);
}

}  // namespace
}  // namespace enginetest
