// Runs with the breakpoint, watchpoint and counter tables on the emulated M4
// running kvfw_m4 (its loop calls kvfw_add, then kvfw_scale, and writes
// kvfw_counter each pass): pass counts, the step off a breakpoint at the
// start, GO's temporary stop breakpoint on every way a run ends, watchpoint
// and counter runs, and a host's resume to a breakpoint.
#include <gtest/gtest.h>

#include <string>

#include "kv/command/breakpoints.h"
#include "kv/debugcore_api.h"
#include "kv/engine/session_flags.h"
#include "kvfw/firmware.h"
#include "run_fixture.h"

namespace enginetest {
namespace {

constexpr std::uint32_t kFpComp0 = 0xE0002008;
constexpr std::uint32_t kFpComparators = 6;

class RunStopsTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    enter_main_loop();
  }
  std::uint32_t counter() { return peek_long(KVFW_M4_COUNTER); }
  bool breakpoint_listed(std::uint32_t address) { return kv::command::find_breakpoint(address); }
  // No comparator of the FPB is left enabled.
  bool comparators_free() {
    for (std::uint32_t n = 0; n < kFpComparators; ++n) {
      std::uint32_t comparator = 0;
      if (!t.probe().core().read(kFpComp0 + 4 * n, 4, comparator) || (comparator & 1) != 0) return false;
    }
    return true;
  }
};

TEST_F(RunStopsTest, ABreakpointWithPassCount3StopsOnItsThirdHitAndIsReloaded) {
  run("BR " + hex(KVFW_M4_SCALE) + " 3");
  const std::uint32_t before = counter();
  run("GO");
  EXPECT_EQ(core_pc(), KVFW_M4_SCALE);
  EXPECT_EQ(counter(), before + 3);
  ASSERT_TRUE(kv::command::find_breakpoint(KVFW_M4_SCALE));
  EXPECT_EQ(kv::command::breakpoint_at(kv::command::breakpoint_index()).remaining_count, 3);
  EXPECT_TRUE(comparators_free());
  run("GO");
  EXPECT_EQ(counter(), before + 6);
}

// A breakpoint at the PC is stepped off first, unless the host turned that off; a
// step that lands on a second breakpoint ends GO there without a run.
TEST_F(RunStopsTest, GoFromABreakpointStepsOffItFirst) {
  run("BR " + hex(KVFW_M4_ADD));
  const std::uint32_t before = counter();
  run("GO");
  EXPECT_EQ(core_pc(), KVFW_M4_ADD);
  EXPECT_EQ(counter(), before + 1);

  std::uint8_t step_over = 0;
  ASSERT_EQ(special_features(KV_FEATURE_STEP_OVER_START_BREAKPOINT, 1, &step_over), 1);
  run("GO");
  EXPECT_EQ(core_pc(), KVFW_M4_ADD);
  EXPECT_EQ(counter(), before + 1);
  step_over = 1;
  ASSERT_EQ(special_features(KV_FEATURE_STEP_OVER_START_BREAKPOINT, 1, &step_over), 1);
  step_over = 7;
  ASSERT_EQ(special_features(KV_FEATURE_STEP_OVER_START_BREAKPOINT, 0, &step_over), 1);
  EXPECT_EQ(step_over, 1);

  run("BR " + hex(KVFW_M4_ADD + 2));
  run("GO");
  EXPECT_EQ(core_pc(), KVFW_M4_ADD + 2);
  EXPECT_EQ(counter(), before + 1);
  EXPECT_TRUE(comparators_free());
}

// However the run ends, GO's stop address holds no breakpoint afterwards,
// while a user's breakpoint there stays.
TEST_F(RunStopsTest, TheTemporaryStopBreakpointGoesOnEveryPath) {
  enum class Ending { reached, aborted, timed_out_then_halted };
  struct Case {
    Ending ending;
    std::uint32_t stop;
    bool user_breakpoint;
  } cases[] = {
      {Ending::reached, KVFW_M4_SCALE, false},
      {Ending::reached, KVFW_M4_SCALE, true},
      {Ending::aborted, KVFW_M4_DEFAULT_HANDLER, false},
      {Ending::aborted, KVFW_M4_DEFAULT_HANDLER, true},
      {Ending::timed_out_then_halted, KVFW_M4_DEFAULT_HANDLER, false},
      {Ending::timed_out_then_halted, KVFW_M4_DEFAULT_HANDLER, true},
  };
  set_run_wait_timeout_ms(50);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ending) * 2 + c.user_breakpoint);
    run("NOBR");
    if (c.user_breakpoint) run("BR " + hex(c.stop));
    if (c.ending == Ending::aborted) abort_when_output_holds("Waiting for keystroke");
    run("GO " + hex(KVFW_M4_ADD) + " " + hex(c.stop));
    t.records().on_output(nullptr);
    if (c.ending == Ending::timed_out_then_halted) {
      EXPECT_FALSE(t.core_halted());
      EXPECT_TRUE(breakpoint_listed(c.stop));
      ASSERT_EQ(target_halt(), 1);
    }
    EXPECT_TRUE(t.core_halted());
    if (c.ending == Ending::reached) {
      EXPECT_EQ(core_pc(), c.stop);
    }
    EXPECT_EQ(breakpoint_listed(c.stop), c.user_breakpoint);
    EXPECT_TRUE(comparators_free());
    EXPECT_FALSE(kv::engine::run_in_progress());
    run("PC " + hex(KVFW_M4_ADD));
  }
}

// The probe goes while GO waits: message 2, and the run ends with its
// temporary breakpoint gone.
TEST_F(RunStopsTest, AWaitThatLosesTheProbeEndsWithMessage2) {
  t.records().on_output([this](const char* line) {
    if (std::string(line).find("Waiting for keystroke") != std::string::npos) t.unplug();
  });
  run("GO " + hex(KVFW_M4_ADD) + " " + hex(KVFW_M4_DEFAULT_HANDLER));
  t.records().on_output(nullptr);
  EXPECT_EQ(t.output_lines_with("Unable to go into background mode."), 1);
  EXPECT_FALSE(breakpoint_listed(KVFW_M4_DEFAULT_HANDLER));
  EXPECT_FALSE(kv::engine::run_in_progress());
}

TEST_F(RunStopsTest, AWatchpointOnTheCounterStopsTheRunAfterTheWrite) {
  const std::uint32_t before = counter();
  run("SETWATCH ADDRESS " + hex(KVFW_M4_COUNTER) + " " + hex(KVFW_M4_COUNTER + 3) + " W");
  t.host().clear_output();
  run("GO");
  EXPECT_TRUE(t.core_halted());
  EXPECT_EQ(counter(), before + 1);
  EXPECT_EQ(t.output_lines_with("Preset watchpoint encountered. ($" + hex(KVFW_M4_COUNTER) + "-$" +
                                hex(KVFW_M4_COUNTER + 3) + ",Write)"),
            1);
}

TEST_F(RunStopsTest, CountCountsThePassesOfACounterUntilTheStopAddress) {
  std::uint8_t code_before[2] = {};
  ASSERT_TRUE(t.probe().core().peek(KVFW_M4_SCALE, code_before));
  run("COUNTER " + hex(KVFW_M4_SCALE));
  run("COUNT " + hex(KVFW_M4_ADD) + " " + hex(KVFW_M4_ADD));
  EXPECT_EQ(core_pc(), KVFW_M4_ADD);
  ASSERT_TRUE(kv::command::find_counter(KVFW_M4_SCALE));
  EXPECT_EQ(kv::command::counter_at(kv::command::counter_index()).hits, 1);
  std::uint8_t code_after[2] = {};
  ASSERT_TRUE(t.probe().core().peek(KVFW_M4_SCALE, code_after));
  EXPECT_EQ(code_after[0], code_before[0]);
  EXPECT_EQ(code_after[1], code_before[1]);
  EXPECT_FALSE(breakpoint_listed(KVFW_M4_ADD));

  run("NOBR");
  run("COUNTER " + hex(KVFW_M4_SCALE));
  t.host().clear_output();
  run("COUNT");
  EXPECT_EQ(t.output_lines_with("No counters exist."), 1);
}

TEST_F(RunStopsTest, AHostResumeStopsAtABreakpointAndSaysSo) {
  run("BR " + hex(KVFW_M4_BREAKPOINT));
  set_break_flag();
  for (int n = 0; n < 30 && get_target_state() != KV_TGT_NOCHANGE; ++n) {
  }
  ASSERT_EQ(target_resume(), 1);
  std::uint32_t state = KV_TGT_NOCHANGE;
  for (int n = 0; n < 50 && state != KV_TGT_BREAKPOINT; ++n) state = get_target_state();
  ASSERT_EQ(state, KV_TGT_BREAKPOINT);
  char text[64] = {};
  EXPECT_EQ(get_state_string(text, sizeof text), 1);
  EXPECT_STREQ(text, "Breakpoint Encountered.");
  EXPECT_EQ(core_pc(), KVFW_M4_BREAKPOINT);
  EXPECT_TRUE(comparators_free());
  EXPECT_FALSE(kv::engine::run_in_progress());
}

}  // namespace
}  // namespace enginetest
