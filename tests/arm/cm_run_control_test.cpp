/*
 * Drives halt detection, low-power detection, halt requests, resume, single step, debug enable and
 * close against a fake Cortex-M core and MDM-AP. A test sets the status and control bits of the
 * fakes, calls one of the run control functions, and then compares its result with the recorded
 * processor state, the logged messages and the values written to DHCSR. CM_TEST_FOR_FREEZE is the
 * centre: it sets the processor state and fills or empties the register cache, on which stepping
 * and resuming then rely. Some writes wait in the shift queue, so a flush comes before the fakes
 * are inspected.
 */
#include <algorithm>
#include <string>

#include "cm_core_fake.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/testing/capture_log.h"
#include "kv/transport/paradrv.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

// The code used by the step tests consists of 16-bit Thumb instructions, so the next one lies at
// kCode + 2.
constexpr std::uint32_t kCode = 0x20000100;

int lines_with(const CapturingLogSink& log, const std::string& text) {
  const auto& lines = log.lines();
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

class CmRunControlTest : public CortexMTest {
 protected:
  void enable_debug() { current_core_settings().debug_enabled = true; }
  processor_state state() { return current_core_runtime().processor_state; }
};

// S_HALT is bit 17 of DHCSR, C_HALT bit 1 and C_DEBUGEN bit 0. The core counts as halted when all
// three are set; each further row lacks one of them and must give Running.
TEST_F(CmRunControlTest, HaltedOnlyWithSHaltCHaltAndDebugEnable) {
  struct Case {
    const char* what;
    bool s_halt;
    std::uint32_t control;
    bool halted;
  };
  const Case cases[] = {
      {"0x00030003", true, 0x3, true},
      {"0x00020001: S_HALT without C_HALT", true, 0x1, false},
      {"0x00020002: S_HALT and C_HALT with C_DEBUGEN clear", true, 0x2, false},
      {"C_HALT requested, not yet halted", false, 0x3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect(true);
    enable_debug();
    // Status and control are set apart from each other here, without halt_core, because the rows
    // need combinations in which the two disagree.
    core->halted = c.s_halt;
    core->control = c.control;
    core->registers[7] = 0x77;
    EXPECT_EQ(CM_TEST_FOR_FREEZE(), c.halted);
    EXPECT_EQ(state(), c.halted ? Halted : Running);
    // A halt saves the core registers, a running core leaves the cache empty.
    EXPECT_EQ(core_registers(1).core[7].valid, c.halted);
    if (c.halted) {
      EXPECT_EQ(core_registers(1).core[7].value, 0x77u);
    }
  }
}

// The MDM status is judged before the core. In the table, 0x00040000 gives Wait and 0x00020000
// gives Stop, with Stop winning when both are set; adding 0x100 turns them into VLPW and VLPS.
// 0x100 alone gives VLPR unless the core is halted, and with 0x00010000 beside it the core decides
// as usual. 0x00000500 counts as halted even though the fake core is not, and all ones means no
// answer.
TEST_F(CmRunControlTest, MdmStatusDecidesLowPowerStates) {
  struct Case {
    std::uint32_t status;
    bool core_halted;
    bool result;
    processor_state state;
    const char* line;
    bool dhcsr_read;
  };
  const Case cases[] = {
      {0x00000000, true, true, Halted, nullptr, true},
      {0x00040000, true, false, Wait, "Error - Device is in Low Power Wait mode", false},
      {0x00020000, true, false, Stop, "Error - Device is in Low Power Stop mode", false},
      {0x00060000, true, false, Stop, "Error - Device is in Low Power Stop mode", false},
      {0x00000100, false, false, VLPR, "Error - Device is in Low Power VLPR mode", true},
      {0x00000100, true, true, Halted, nullptr, true},
      {0x00040100, true, false, VLPW, "Error - Device is in Low Power VLPW mode", false},
      {0x00020100, true, false, VLPS, "Error - Device is in Low Power VLPS mode", false},
      {0x00000500, false, true, Halted, "Device just exited VLLSx mode and is halted", false},
      {0x00010100, true, true, Halted, nullptr, true},
      {0x00010100, false, false, Running, nullptr, true},
      {0xFFFFFFFF, true, false, NotConnected, "Error - Not Connected - Processor not responding", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.status << " halted " << c.core_halted);
    connect(true);
    enable_debug();
    mdm->status = c.status;
    // Several rows halt the core and still expect false, which shows that a low-power state
    // outranks a halt.
    if (c.core_halted) halt_core();
    // Registers saved earlier must not survive a state that is not a plain halt.
    core_registers(1).core[1].valid = true;
    CapturingLogSink log;
    EXPECT_EQ(CM_TEST_FOR_FREEZE(), c.result);
    EXPECT_EQ(state(), c.state);
    // Where the status alone settles the state, DHCSR must not be read at all. VLPR is the case
    // with a message that still needs the read, since a halted core overrides it.
    EXPECT_EQ(core->dhcsr_reads > 0, c.dhcsr_read);
    if (c.line) {
      EXPECT_EQ(lines_with(log, c.line), 1);
    }
    // Every state with a message of its own empties the cache.
    if (c.line) {
      EXPECT_FALSE(core_registers(1).core[1].valid);
    }
  }
}

TEST_F(CmRunControlTest, LowPowerModeNeedsSupportAndAnAnswer) {
  mdm->status = 0x00040000;
  EXPECT_EQ(CM_get_low_power_mode(), LP_Wait);
  arm_device_settings().low_power_support = kvlp_unsupported;
  // With low-power support switched off the answer must come without asking the MDM-AP, so the
  // number of status reads may not grow.
  const int reads = mdm->status_reads;
  EXPECT_EQ(CM_get_low_power_mode(), LP_None);
  EXPECT_EQ(mdm->status_reads, reads);
  arm_device_settings().low_power_support = kvlp_Wendrel;
  // All ones contains the Wait and Stop bits too. It has to be recognised as a missing answer
  // before single bits are tested.
  mdm->status = 0xFFFFFFFF;
  EXPECT_EQ(CM_get_low_power_mode(), LP_None);
}

TEST_F(CmRunControlTest, VeryLowPowerSwitchesShiftDelaysOnce) {
  EXPECT_FALSE(low_power_delays_active());
  mdm->status = 0x00000000;
  CM_check_low_power_shift_delays();
  EXPECT_FALSE(low_power_delays_active());
  // The table above reports this same status as Halted or Running, so the longer shift delays
  // follow the power mode and not the state of the core.
  mdm->status = 0x00010100;
  CM_check_low_power_shift_delays();
  EXPECT_TRUE(low_power_delays_active());
}

// With this support type, Stop does more than make the halt test return false: debug mode is
// marked as off as well.
TEST_F(CmRunControlTest, StopAtFiftyMegahertzSwitchesDebugOff) {
  arm_device_settings().low_power_support = kvlp_Wendrel_50MHz;
  enable_debug();
  mdm->status = 0x00020000;
  EXPECT_FALSE(CM_TEST_FOR_FREEZE());
  EXPECT_TRUE(debug_mode_off());
}

TEST_F(CmRunControlTest, PowerLossGivesNotConnected) {
  target->debug_port().config().acknowledges_power_up = false;
  // The target loses power: CTRL/STAT drops the power-up acknowledge, while
  // debug was never switched off on purpose.
  write_dp_register(kDpCtrlStat, 0);
  // The port must have taken the write before the halt test runs, or the power loss would go
  // unnoticed.
  flush_queue(kDecodeAll);
  CapturingLogSink log;
  EXPECT_FALSE(CM_TEST_FOR_FREEZE());
  EXPECT_EQ(state(), NotConnected);
  EXPECT_EQ(lines_with(log, "Error - Debug Module disabled"), 1);
  // The loss of power has to be found at the debug port, before any access to the core is tried.
  EXPECT_EQ(core->dhcsr_reads, 0);
}

TEST_F(CmRunControlTest, HaltRequestTestsElevenTimesOnACoreThatNeverHalts) {
  enable_debug();
  core->never_halts = true;
  CapturingLogSink log;
  EXPECT_FALSE(CM_GO_TO_BACKGROUND());
  // One failed request means eleven halt tests, after which the function gives up and leaves the
  // state at Running.
  EXPECT_EQ(lines_with(log, "DARIVEZE: CM_TEST_FOR_FREEZE"), 11);
  ASSERT_FALSE(core->dhcsr_writes.empty());
  // DHCSR ignores writes whose upper half is not the key 0xA05F. The low bits, 0x3, are C_HALT and
  // C_DEBUGEN.
  EXPECT_EQ(core->dhcsr_writes.front(), 0xA05F0003u);
  EXPECT_EQ(state(), Running);

  // After a new connection the core obeys the request, so the first halt test succeeds and no
  // further one may follow.
  connect(true);
  enable_debug();
  CapturingLogSink second;
  EXPECT_TRUE(CM_GO_TO_BACKGROUND());
  EXPECT_EQ(lines_with(second, "DARIVEZE: CM_TEST_FOR_FREEZE"), 1);
  EXPECT_EQ(state(), Halted);
}

TEST_F(CmRunControlTest, ResumeWritesBackChangedRegistersThenRuns) {
  enable_debug();
  halt_core();
  ASSERT_TRUE(CM_TEST_FOR_FREEZE());
  CM_WRITE_CORE_REGISTER(2, 0x1234);
  // The write is still in the cache. Core registers can be transferred only while the core is
  // halted, so CM_RESUME must send the dirty ones before it clears C_HALT.
  EXPECT_EQ(core->registers[2], 0u);
  CM_RESUME();
  EXPECT_EQ(core->registers[2], 0x1234u);
  EXPECT_FALSE(core->halted);
  // C_DEBUGEN alone: C_HALT is gone while debug stays enabled.
  EXPECT_EQ(core->dhcsr_writes.back(), 0xA05F0001u);
  EXPECT_EQ(state(), Running);
  // A running core changes its registers, so cached values must not outlive the resume.
  EXPECT_FALSE(core_registers(1).core[0].valid);
}

TEST_F(CmRunControlTest, StepAtBreakpointInstructionOnlyAdvancesThePc) {
  enable_debug();
  halt_core();
  core->registers[15] = kCode;
  // The lower halfword comes first in memory, so kCode holds BE01 and kCode + 2 holds 4770.
  core->memory.set_word(kCode, 0x4770BE01);  // BKPT #1, then BX LR
  ASSERT_TRUE(CM_TEST_FOR_FREEZE());
  CapturingLogSink log;
  CM_SINGLE_STEP();
  EXPECT_EQ(lines_with(log, "Skipping step"), 1);
  // Executing BKPT would halt the core at the same place again, so the step moves the PC past its
  // two bytes. The new PC is a cached write: DHCSR stays untouched, and the later resume carries
  // the value to the core.
  EXPECT_EQ(current_pc(), kCode + 2);
  EXPECT_TRUE(core->dhcsr_writes.empty());
  CM_RESUME();
  EXPECT_EQ(core->registers[15], kCode + 2);
  EXPECT_EQ(core->steps, 0);
}

TEST_F(CmRunControlTest, StepMasksInterruptsForOneInstructionAndStaysHalted) {
  for (bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    connect(swd);
    enable_debug();
    halt_core();
    core->registers[15] = kCode;
    // 4770 is the halfword at kCode. The fake's step just moves to the next halfword, so the PC
    // ends at kCode + 2 and not at the target of the branch.
    core->memory.set_word(kCode, 0xBF004770);  // BX LR
    ASSERT_TRUE(CM_TEST_FOR_FREEZE());
    CM_WRITE_CORE_REGISTER(4, 0x44);
    CM_SINGLE_STEP();
    flush_queue(kDecodeAll);
    // Halted with C_MASKINTS set, C_HALT cleared for the step, then
    // C_MASKINTS cleared with the core kept halted.
    const std::vector<std::uint32_t> expected = {0xA05F000F, 0xA05F000D, 0xA05F0007};
    // The low digits are F, D and 7: all four control bits, then C_HALT removed to let one
    // instruction run, then C_HALT back and C_MASKINTS removed. The mask bit may change only while
    // the core is halted, so its removal cannot be merged with the second write.
    EXPECT_EQ(core->dhcsr_writes, expected);
    EXPECT_EQ(core->steps, 1);
    EXPECT_TRUE(core->halted);
    EXPECT_EQ(core->registers[15], kCode + 2);
    // The changed register reached the core before the step.
    EXPECT_EQ(core->registers[4], 0x44u);
  }
}

TEST_F(CmRunControlTest, StepRefusedWhenTheCoreRuns) {
  enable_debug();
  // C_DEBUGEN without C_HALT, a core that runs. The step must be refused before anything is
  // written to DHCSR.
  core->control = 0x1;
  core->memory.set_word(0, 0x4770);
  CapturingLogSink log;
  CM_SINGLE_STEP();
  flush_queue(kDecodeAll);
  EXPECT_EQ(lines_with(log, "DARIVEZE: Cannot single step because core is not halted!"), 1);
  EXPECT_TRUE(core->dhcsr_writes.empty());
}

TEST_F(CmRunControlTest, WaitForHaltGivesUpAfterItsTime) {
  enable_debug();
  const std::int64_t start = sandbox.clock.now();
  CapturingLogSink log;
  EXPECT_FALSE(CM_WAIT_FOR_FREEZE());
  const std::int64_t waited = sandbox.clock.now() - start;
  // The default limit is 25 ms and the clock counts microseconds. The upper bound leaves room for
  // the last poll, which may end a little after the limit.
  EXPECT_GE(waited, 25'000);
  EXPECT_LE(waited, 30'000);
  EXPECT_GE(lines_with(log, "DARIVEZE: CM_TEST_FOR_FREEZE"), 2);
  EXPECT_EQ(lines_with(log, "PARIOMC: CM_WAIT_FOR_FREEZE_LONG(25)"), 1);

  halt_core();
  const std::int64_t again = sandbox.clock.now();
  EXPECT_TRUE(CM_WAIT_FOR_FREEZE_LONG(1000));
  // The limit of 1000 ms must cost nothing when the core is already halted: the first test ends
  // the wait before the clock moves.
  EXPECT_EQ(sandbox.clock.now(), again);
}

TEST_F(CmRunControlTest, VectorCatchFallsBackToAHaltRequest) {
  enable_debug();
  CapturingLogSink log;
  // The core is still running, so the catch has failed and a halt request must stop it, with a
  // warning. That leaves the core halted, so the second call succeeds silently.
  EXPECT_TRUE(CM_check_halted_after_vector_catch());
  EXPECT_EQ(lines_with(log, "Warning - could not do vector catch. Forcing device to stop"), 1);

  log.clear();
  EXPECT_TRUE(CM_check_halted_after_vector_catch());
  EXPECT_EQ(lines_with(log, "Warning - could not do vector catch"), 0);
}

TEST_F(CmRunControlTest, ResetVectorCatchTogglesOnlyItsBitAndWaitsForAFlush) {
  // Two unrelated bits are set beforehand. Reset vector catch is bit 0 of DEMCR, and setting or
  // clearing it has to carry the others along unchanged.
  core->demcr = 0x01000400;
  CM_enable_reset_vector_catch();
  EXPECT_EQ(core->demcr, 0x01000400u);
  flush_queue(kDecodeAll);
  EXPECT_EQ(core->demcr, 0x01000401u);
  CM_disable_reset_vector_catch();
  flush_queue(kDecodeAll);
  EXPECT_EQ(core->demcr, 0x01000400u);
}

// The core type follows the part number in bits 4 to 15 of CPUID: 0xC24 is a Cortex-M4 whatever
// the revision, and an unlisted part such as 0xD21 gives core_unknown. The comparator count is
// split over FP_CTRL, bits 4 to 7 below bits 12 to 14, with the revision in the top four bits. For
// 0x10003080 that is 8 and 3, so 0x38 comparators, revision 1.
TEST_F(CmRunControlTest, DebugEnableLearnsModelAndComparators) {
  struct Case {
    std::uint32_t cpuid;
    arm_core_type type;
    std::uint32_t fp_ctrl;
    std::uint32_t comparators;
    std::uint32_t revision;
  };
  const Case cases[] = {
      {0x410FC241, cortex_M4, 0x00000260, 6, 0},     {0x410CC200, cortex_M0, 0x00000040, 4, 0},
      {0x412FC230, cortex_M3, 0x10000260, 6, 1},     {0x411FC272, cortex_M7, 0x10003080, 0x38, 1},
      {0x410CC601, cortex_M0plus, 0x00000020, 2, 0}, {0x411FD210, core_unknown, 0x20007FF0, 0x7F, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cpuid);
    connect(true);
    core->cpuid = c.cpuid;
    core->memory.set_word(kFakeFpb, c.fp_ctrl);
    core->control = 0x3;  // left halted by an earlier session
    core->demcr = 0x010007F1;
    mdm->control = 0x01;
    ASSERT_TRUE(CM_enable_debug_module());
    flush_queue(kDecodeAll);
    EXPECT_EQ(cm_cpuid_core_type(), c.type);
    EXPECT_EQ(hw_breakpoint_count(), c.comparators);
    EXPECT_EQ(current_core_settings().num_hw_breakpoints, static_cast<std::int32_t>(c.comparators));
    EXPECT_EQ(current_core_settings().fpb_revision, c.revision);
    EXPECT_TRUE(current_core_settings().debug_enabled);
    // The core was halted before debug was enabled, and enabling must not let it run: C_HALT is
    // written again together with C_DEBUGEN.
    EXPECT_EQ(core->dhcsr_writes.back(), 0xA05F0003u);
    // The vector catch bits left by the earlier session are cleared, while the trace enable, bit
    // 24, survives.
    EXPECT_EQ(core->demcr, 0x01000000u);
    // Bit 0x20 is added to the MDM control and the bit already set there is kept: 0x01 becomes
    // 0x21.
    EXPECT_EQ(mdm->control, 0x21u);
  }
}

TEST_F(CmRunControlTest, CloseLetsTheCoreRunFreeOnlyOverAnOpenLink) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open);
    connect(true);
    enable_debug();
    halt_core();
    core->control = 0x0F;  // C_MASKINTS, C_STEP, C_HALT, C_DEBUGEN
    core->demcr = 0x01000001;
    mdm->control = 0x20;
    set_port_is_open(open);
    CM_close_core();
    // Over a closed link nothing can reach the core, so nothing may be written and debug mode must
    // not be marked off either.
    if (!open) {
      EXPECT_TRUE(core->dhcsr_writes.empty());
      EXPECT_FALSE(debug_mode_off());
      continue;
    }
    // The first write drops C_MASKINTS and C_STEP while the core is still held. The second clears
    // C_DEBUGEN, and without that bit C_HALT no longer holds the core, so it runs although 0x2 is
    // written.
    const std::vector<std::uint32_t> expected = {0xA05F0003, 0xA05F0002};
    EXPECT_EQ(core->dhcsr_writes, expected);
    EXPECT_FALSE(core->halted);
    EXPECT_EQ(core->demcr & 1u, 0u);
    EXPECT_EQ(mdm->control, 0u);
    EXPECT_TRUE(debug_mode_off());
  }
  // The open flag is global and the last pass set it, so it is put back for the tests that follow.
  set_port_is_open(false);
}

}  // namespace
}  // namespace kv::testing
