#include "core_fixture.h"

namespace kvemu::cortex_m::testing {
namespace {

// movs r0,#0 at 0x40; loop: adds r0,#1 at 0x42; b loop at 0x44.
const std::initializer_list<std::uint16_t> kCountingLoop = {kMovsR0(0), kAddsR0One, kBranchBackOne};

TEST_F(CoreTest, ResetWithVectorCatchHaltsAtTheEntryWithTheVectorStack) {
  start(kCountingLoop);
  const std::uint32_t dhcsr = debugger_.read(kDhcsr);
  EXPECT_EQ(dhcsr & 0x20003u, 0x20003u);
  EXPECT_TRUE(dhcsr & kSResetSt);
  EXPECT_FALSE(debugger_.read(kDhcsr) & kSResetSt);  // sticky until read
  EXPECT_EQ(debugger_.reg(kPc), kEntry);
  EXPECT_EQ(debugger_.reg(kMsp), kStackTop);
  EXPECT_EQ(debugger_.reg(13), kStackTop);
  EXPECT_EQ(debugger_.reg(kXpsr), 0x01000000u);
  EXPECT_EQ(debugger_.reg(14), 0xFFFFFFFFu);
  EXPECT_TRUE(debugger_.read(kDfsr) & 8u);  // VCATCH
  EXPECT_EQ(core_.last_halt_reason(), HaltReason::vector_catch);

  // Without the catch the core runs from the entry after a reset.
  debugger_.write(kDemcr, 0x01000000);
  debugger_.resume();
  debugger_.write(kAircr, 0x05FA0004);
  EXPECT_EQ(core_.state(), RunState::running);
  EXPECT_EQ(core_.run_for(7), 7u);
  debugger_.halt();
  EXPECT_EQ(debugger_.reg(0), 3u);

  // Held in reset the core neither runs nor halts; the release catches the vector.
  debugger_.write(kDemcr, 0x01000001);
  debugger_.resume();
  core_.hold_in_reset(true);
  EXPECT_EQ(core_.run_for(10), 0u);
  EXPECT_FALSE(debugger_.read(kDhcsr) & kSHalt);
  core_.hold_in_reset(false);
  EXPECT_TRUE(debugger_.halted());
  EXPECT_EQ(debugger_.reg(kPc), kEntry);
  EXPECT_EQ(debugger_.reg(0), 0u);
}

TEST_F(CoreTest, StepExecutesOneInstructionAndResumeRunsUntilHalted) {
  start(kCountingLoop);
  struct Step {
    std::uint32_t pc;
    std::uint32_t r0;
  };
  debugger_.set_reg(0, 99);
  for (const Step expected : {Step{0x42, 0}, Step{0x44, 1}, Step{0x42, 1}, Step{0x44, 2}}) {
    debugger_.step();
    EXPECT_TRUE(debugger_.halted());
    EXPECT_EQ(debugger_.reg(kPc), expected.pc);
    EXPECT_EQ(debugger_.reg(0), expected.r0);
  }
  EXPECT_EQ(core_.counters().steps, 4u);
  EXPECT_EQ(core_.counters().instructions, 4u);
  EXPECT_EQ(core_.last_halt_reason(), HaltReason::step);

  // C_STEP while C_HALT stays set, and writes without the key, do nothing.
  debugger_.write(kDhcsr, 0xA05F0007);
  debugger_.write(kDhcsr, 0x00000001);
  EXPECT_EQ(core_.run_for(10), 0u);
  EXPECT_EQ(debugger_.reg(kPc), 0x44u);

  debugger_.resume();
  EXPECT_FALSE(debugger_.halted());
  EXPECT_EQ(core_.run_for(101), 101u);  // b, then 50 times adds and b
  debugger_.halt();
  EXPECT_TRUE(debugger_.halted());
  EXPECT_EQ(debugger_.reg(0), 52u);
  EXPECT_EQ(debugger_.reg(kPc), 0x42u);
  EXPECT_EQ(core_.last_halt_reason(), HaltReason::halt_request);
}

TEST_F(CoreTest, ClearingDebugEnableLetsTheCoreRunAndABreakpointThenLocksItUp) {
  start({kMovsR0(0), kAddsR0One, kBkpt(1), kBranchSelf});
  debugger_.write(kDhcsr, 0xA05F0000);
  EXPECT_FALSE(debugger_.read(kDhcsr) & 0x3u);
  core_.run_for(5);
  // A BKPT without halting debug would escalate to a fault: the model locks up.
  EXPECT_EQ(core_.state(), RunState::locked_up);
  EXPECT_TRUE(debugger_.read(kDhcsr) & kSLockup);
  debugger_.halt();
  EXPECT_TRUE(debugger_.halted());
  EXPECT_EQ(debugger_.reg(kPc), 0x44u);
  EXPECT_EQ(debugger_.reg(0), 1u);
}

TEST_F(CoreTest, BreakpointInstructionHaltsAtItselfAndStepDoesNotPassIt) {
  start({kMovsR0(3), kBkpt(0x2A), kAddsR0One, kBranchSelf});
  debugger_.resume();
  core_.run_for(100);
  EXPECT_TRUE(debugger_.halted());
  EXPECT_EQ(debugger_.reg(kPc), 0x42u);
  EXPECT_EQ(core_.last_halt_reason(), HaltReason::breakpoint);
  EXPECT_TRUE(debugger_.read(kDfsr) & 2u);
  debugger_.write(kDfsr, 0x1F);
  EXPECT_EQ(debugger_.read(kDfsr), 0u);  // write one to clear

  debugger_.step();
  EXPECT_EQ(debugger_.reg(kPc), 0x42u);
  debugger_.set_reg(kPc, 0x44);  // what a debugger does to get past it
  debugger_.step();
  EXPECT_EQ(debugger_.reg(kPc), 0x46u);
  EXPECT_EQ(debugger_.reg(0), 4u);
}

TEST_F(CoreTest, WaitForInterruptSleepsUntilTheDebuggerHalts) {
  start({kMovsR0(5), kWfi, kAddsR0One, kBranchSelf});
  debugger_.resume();
  EXPECT_EQ(core_.run_for(100), 2u);
  EXPECT_TRUE(core_.core_sleeping());
  EXPECT_FALSE(core_.core_sleepdeep());
  EXPECT_TRUE(debugger_.read(kDhcsr) & kSSleep);
  EXPECT_EQ(core_.run_for(100), 0u);
  debugger_.write(0xE000ED10, 0x4);  // SCR SLEEPDEEP
  EXPECT_TRUE(core_.core_sleepdeep());

  debugger_.halt();
  const std::uint32_t dhcsr = debugger_.read(kDhcsr);
  EXPECT_TRUE(dhcsr & kSHalt);
  EXPECT_FALSE(dhcsr & kSSleep);
  EXPECT_EQ(debugger_.reg(kPc), 0x44u);

  // Stepping a WFI completes it.
  debugger_.set_reg(kPc, 0x42);
  debugger_.step();
  EXPECT_TRUE(debugger_.halted());
  EXPECT_EQ(debugger_.reg(kPc), 0x44u);
}

TEST_F(CoreTest, FaultingCodeLocksTheCoreUpUntilHalted) {
  struct Case {
    const char* what;
    std::initializer_list<std::uint16_t> code;
  };
  const Case cases[] = {
      {"undefined instruction", {kNop, kUdf, kBranchSelf}},
      {"store to flash", {kMovsR0(0), 0x6000 /* str r0,[r0] */, kBranchSelf}},
      {"fetch from unmapped memory", {0x4800 /* ldr r0,[pc] */, 0x4700 /* bx r0 */, 0x0001, 0x1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.code);
    debugger_.resume();
    core_.run_for(20);
    EXPECT_EQ(core_.state(), RunState::locked_up);
    EXPECT_EQ((debugger_.read(kDhcsr) & (kSLockup | kSHalt)), kSLockup);
    debugger_.halt();
    EXPECT_TRUE(debugger_.halted());
  }
}

TEST_F(CoreTest, ResetRequestedByTheProgramRestartsItAndKeepsDebugState) {
  // ldr r1,=AIRCR; ldr r0,=0x05FA0004; str r0,[r1]; b .
  start({0x4901, 0x4802, 0x6008, kBranchSelf, 0xED0C, 0xE000, 0x0004, 0x05FA});
  debugger_.write(kFpComp0, 0x40000045);
  debugger_.write(0xE000ED10, 0x4);
  debugger_.read(kDhcsr);
  debugger_.resume();
  EXPECT_EQ(core_.run_for(10), 3u);
  const std::uint32_t dhcsr = debugger_.read(kDhcsr);
  EXPECT_EQ(dhcsr & 0x20003u, 0x20003u);
  EXPECT_TRUE(dhcsr & kSResetSt);
  EXPECT_EQ(core_.last_halt_reason(), HaltReason::vector_catch);
  EXPECT_EQ(debugger_.reg(kPc), kEntry);
  EXPECT_EQ(debugger_.reg(0), 0u);
  EXPECT_EQ(core_.counters().resets, 2u);
  EXPECT_EQ(debugger_.read(kFpComp0), 0x40000045u);  // debug logic survives a system reset
  EXPECT_EQ(debugger_.read(0xE000ED10), 0u);         // system control does not
}

TEST_F(CoreTest, CodeRewrittenByTheDebuggerAfterItRanIsExecutedAsWritten) {
  start(kCountingLoop);
  debugger_.resume();
  core_.run_for(41);
  debugger_.halt();
  ASSERT_EQ(debugger_.reg(kPc), 0x42u);
  const std::uint32_t before = debugger_.reg(0);
  ASSERT_TRUE(core_.write(0x42, 2, kAddsR0Two));
  debugger_.resume();
  core_.run_for(4);
  debugger_.halt();
  EXPECT_EQ(debugger_.reg(0), before + 4);
}

class SlicedCoreTest : public CoreTest {
 protected:
  SlicedCoreTest() : CoreTest(sliced()) {}
  static CoreConfig sliced() {
    CoreConfig config = manual_config();
    config.instructions_per_access = 10;
    return config;
  }
};

TEST_F(SlicedCoreTest, ARunningCoreExecutesASliceOnEveryDebuggerAccess) {
  start(kCountingLoop);
  debugger_.resume();
  for (int k = 0; k < 5; ++k) debugger_.read(0x20000000);
  debugger_.halt();  // one more slice before the halt takes effect
  EXPECT_EQ(core_.counters().instructions, 60u);
  EXPECT_EQ(debugger_.reg(0), 30u);  // movs, then 29 loops and one more adds
  EXPECT_EQ(debugger_.reg(kPc), 0x44u);
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
