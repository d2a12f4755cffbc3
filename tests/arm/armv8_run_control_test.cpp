// ARMv8 debug enable, run control, breakpoints and release against the
// emulated cluster, with the writes that reach its debug blocks and CTIs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "armv8_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/armv8.h"
#include "kv/arm/armv8_debug_registers.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/probe/probe_protocol.h"
#include "kv/testing/make_core_current.h"

namespace kv::testing {
namespace {

using namespace kv::arm;
using kvemu::armv8::HaltReason;
using kvemu::armv8::RunState;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Added to a register's offset, this marks the CTI: kCti + v8::kLar is the CTI's lock, plain
// v8::kLar the debug block's.
constexpr std::uint32_t kCti = 0x10000;
constexpr std::uint32_t kA64Nop = 0xD503201F;
constexpr std::uint32_t kCode = 0x1000;

// Lowest byte first, as A64 instructions lie in memory: 0xD503201F becomes 1F 20 03 D5.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> list) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : list)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
  return bytes;
}

Writes only_cti(const Writes& writes) {
  Writes cti;
  for (const auto& w : writes)
    if (w.first >= kCti) cti.push_back(w);
  return cti;
}

class Armv8RunControlTest : public Armv8Test {
 protected:
  // Halted at kCode in AArch64 state on four no-ops and a branch back.
  void halted_in_loop() {
    kvemu::armv8::ClusterConfig config;
    // The core runs on between debug accesses, so it reaches a breakpoint in the loop by itself,
    // and its PC has to be put back below.
    config.instructions_per_access = 8;
    ASSERT_NO_FATAL_FAILURE(plug(config));
    // 0x17FFFFFC branches back by four instructions, from 0x1010 to 0x1000.
    load(kCode, words({kA64Nop, kA64Nop, kA64Nop, kA64Nop, 0x17FFFFFC}));
    core().set_core_register(kvemu::armv8::kPc, kCode);
    ASSERT_TRUE(arm_enable_debug_module());
    ASSERT_TRUE(arm_go_to_background());
    // The core ran a few instructions of the loop on the way.
    arm_write_core_register(v8::kPc, kCode);
    // Discards the writes made so far, so that a test comparing the list sees only its own.
    component_writes();
  }
};

TEST_F(Armv8RunControlTest, DebugEnableOpensTheLocksAndEnablesHaltingDebugAndResetCatch) {
  ASSERT_NO_FATAL_FAILURE(plug());
  ASSERT_TRUE(arm_enable_debug_module());
  // Compared as one list, so a missing, extra or reordered write fails. The locks open before
  // EDSCR is written, and reset catch is armed last.
  const Writes expected = {
      {v8::kOslar, 0},
      {v8::kLar, v8::kLockAccessKey},
      {kCti + v8::kLar, v8::kLockAccessKey},
      {kCti + v8::kCtiControl, v8::kCtiGlben},
      {kCti + v8::kCtiGate, 0},
      {v8::kEdscr, 0x7F02 | v8::Edscr::kHde},
      {v8::kEdecr, v8::kEdecrRce},
  };
  EXPECT_EQ(component_writes(), expected);
  EXPECT_TRUE(current_core_settings().debug_enabled);
  EXPECT_EQ(current_core_settings().num_hw_breakpoints, 6);
  EXPECT_EQ(debug_register(v8::kEdprsr) & v8::kEdprsrOslk, 0u);
}

// A Cortex-A57 debug block (part 0xD07) is found as an A53's is.
TEST_F(Armv8RunControlTest, ACortexA57ClusterIsFoundAndHalts) {
  kvemu::armv8::ClusterConfig config = frozen();
  for (kvemu::armv8::CoreConfig& c : config.cores) c.cortex_a57 = true;
  ASSERT_NO_FATAL_FAILURE(plug(config, true, 2));
  core_settings(1).core_type = cortex_A57;
  core_settings(2).core_type = cortex_A57;
  ASSERT_TRUE(arm_enable_debug_module());
  // core_settings counts from 1 and config.cores from 0, so core 2 belongs to cores[1].
  EXPECT_EQ(current_core_settings().debug_base, config.cores[1].debug_base);
  ASSERT_TRUE(arm_go_to_background());
  EXPECT_EQ(core().state(), RunState::halted);
}

// The ROM table lists core 1's debug block and CTI, then core 2's: each core
// takes its own pair, whichever core is current at the first walk.
TEST_F(Armv8RunControlTest, TheFirstWalkFromTheSecondCoreGivesEachCoreItsOwnPair) {
  ASSERT_NO_FATAL_FAILURE(connect());
  kv::testing::make_core_current(2);
  set_core_count(1);  // the engine's core count is not set yet
  // Taking the first pair found for whichever core is current would give core 2 the addresses of
  // core 1.
  ASSERT_TRUE(force_background_mode());
  const auto& cores = cluster->config().cores;
  EXPECT_EQ(core_settings(1).debug_base, cores[0].debug_base);
  EXPECT_EQ(core_settings(1).cti_base, cores[0].cti_base);
  EXPECT_EQ(core_settings(2).debug_base, cores[1].debug_base);
  EXPECT_EQ(core_settings(2).cti_base, cores[1].cti_base);
  EXPECT_EQ(cluster->core(1).state(), RunState::halted);
  EXPECT_EQ(cluster->core(0).state(), RunState::running) << "only the second core halts";
  EXPECT_EQ(arm_current_core(), 2u);
  EXPECT_EQ(arm_read_core_register(v8::kCpsr), cluster->core(1).core_register(kvemu::armv8::kPstate))
      << "the AArch32 core's CPSR";
}

TEST_F(Armv8RunControlTest, DebugEnableFailsWhenEdscrDoesNotKeepHde) {
  ASSERT_NO_FATAL_FAILURE(plug());
  // The bus swallows writes to EDSCR, so HDE turns out missing only when the register is read
  // back; a routine relying on its write alone would report success.
  bus->dropped_writes.insert(core().config().debug_base + v8::kEdscr);
  EXPECT_FALSE(arm_enable_debug_module());
  EXPECT_FALSE(current_core_settings().debug_enabled);
}

TEST_F(Armv8RunControlTest, HaltAndRestartPulseChannel0ToTheirTriggerOutputs) {
  ASSERT_NO_FATAL_FAILURE(plug());
  ASSERT_TRUE(arm_enable_debug_module());
  component_writes();
  ASSERT_TRUE(arm_go_to_background());
  EXPECT_EQ(core().last_halt_reason(), HaltReason::external_request);
  // Output 0 is opened to channel 0, the channel is pulsed and the output closed again; left open,
  // the later restart pulse on the same channel would request a halt too. The acknowledge ends the
  // debug request, which stays asserted until then.
  const Writes halt = {{kCti + v8::kCtiOutEn0, 1},
                       {kCti + v8::kCtiAppPulse, 1},
                       {kCti + v8::kCtiOutEn0, 0},
                       {kCti + v8::kCtiIntAck, 1}};
  EXPECT_EQ(only_cti(component_writes()), halt);
  EXPECT_FALSE(core().debug_request());

  arm_resume();
  EXPECT_EQ(core().state(), RunState::running);
  EXPECT_EQ(current_core_runtime().processor_state, Running);
  // The halt request is acknowledged once more first, as a core restarted with it still asserted
  // would halt again. Output 1 then carries the same channel 0 pulse.
  const Writes restart = {{kCti + v8::kCtiIntAck, 1},
                          {kCti + v8::kCtiOutEn1, 1},
                          {kCti + v8::kCtiAppPulse, 1},
                          {kCti + v8::kCtiOutEn1, 0}};
  EXPECT_EQ(only_cti(component_writes()), restart);
}

TEST_F(Armv8RunControlTest, HaltTestSavesOnceAndCallsAnAllOnesEdscrNotConnected) {
  ASSERT_NO_FATAL_FAILURE(halted_in_loop());
  // Recording starts after the halt has saved the registers, so the list stays empty unless the
  // halt test saves them a second time.
  core().keep_issued_instructions(true);
  EXPECT_TRUE(arm_test_for_freeze());
  EXPECT_TRUE(core().issued_instructions().empty());

  // With the saved registers invalid, an accepted halt would issue instructions to save them; the
  // empty list below shows that the all-ones value was rejected before that.
  CA5x_invalidate_saved_registers();
  bus->forced_reads[core().config().debug_base + v8::kEdscr] = 0xFFFFFFFF;
  EXPECT_FALSE(arm_test_for_freeze());
  EXPECT_EQ(current_core_runtime().processor_state, NotConnected);
  EXPECT_TRUE(core().issued_instructions().empty());
}

TEST_F(Armv8RunControlTest, HaltingStepRunsOneInstructionAndDisarms) {
  ASSERT_NO_FATAL_FAILURE(halted_in_loop());
  arm_single_step();
  EXPECT_EQ(core().state(), RunState::halted);
  EXPECT_EQ(core().last_halt_reason(), HaltReason::halting_step);
  EXPECT_EQ(arm_read_pc(), kCode + 4);
  EXPECT_EQ(core().el(), 3u);
  // EDECR.SS arms the step and EDESR.SS holds a step event still pending; either one left set
  // could halt the core at its next run.
  EXPECT_EQ(debug_register(v8::kEdecr) & v8::kEdecrSs, 0u);
  EXPECT_EQ(debug_register(v8::kEdesr) & v8::kEdesrSs, 0u);
}

// The step's instruction stalls the core (undefined): halting step must not
// stay armed for the next run.
TEST_F(Armv8RunControlTest, AStepThatDoesNotHaltStillDisarmsHaltingStep) {
  ASSERT_NO_FATAL_FAILURE(halted_in_loop());
  // The loop fills 0x1000 to 0x1013, so 0x1014 is the first word behind its branch, where no
  // instruction was loaded.
  arm_write_core_register(v8::kPc, kCode + 16 + 4);
  arm_single_step();
  EXPECT_EQ(core().state(), RunState::stalled);
  EXPECT_EQ(debug_register(v8::kEdecr) & v8::kEdecrSs, 0u);
}

TEST_F(Armv8RunControlTest, ABreakpointHaltsTheRunningCoreAndAStepLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(halted_in_loop());
  arm_set_hardware_breakpoint(kCode + 8, 2);
  arm_resume();
  ASSERT_TRUE(arm_wait_for_freeze());
  EXPECT_EQ(core().last_halt_reason(), HaltReason::breakpoint);
  EXPECT_EQ(arm_read_pc(), kCode + 8);
  // The PC is on the breakpoint itself, which would halt the core again before the instruction
  // ran. The step has to get past it to 0x100C and leave the comparator armed afterwards.
  arm_single_step();
  EXPECT_EQ(arm_read_pc(), kCode + 12);
  EXPECT_EQ(debug_register(v8::dbgbcr(1)), v8::bcr::kWord);
  arm_remove_hardware_breakpoint(2);
  EXPECT_EQ(debug_register(v8::dbgbcr(1)), 0u);
}

TEST_F(Armv8RunControlTest, BreakpointControlsFollowTheInstructionSetAndComparatorsAreBounded) {
  ASSERT_NO_FATAL_FAILURE(halted_in_loop());
  const std::uint32_t a32_cpsr = 0x1D3;
  struct Case {
    const char* name;
    std::uint32_t cpsr;
    std::uint32_t address;
    std::uint32_t comparator;
    Writes writes;
  };
  // The control is cleared before the address changes, so a half-written comparator cannot match.
  // The value register takes a word address: A64 0x2001 becomes 0x2000, and T32 0x3006 becomes
  // 0x3004 with bit 1 choosing the upper halfword. Comparators 1 to 6 use registers 0 to 5; 0 and
  // 7 must write nothing.
  const Case cases[] = {
      {"A64",
       0x0D,
       0x2001,
       1,
       {{v8::dbgbcr(0), 0},
        {v8::dbgbvr(0), 0x2000},
        {v8::dbgbvr(0) + 4, 0},
        {v8::dbgbcr(0), v8::bcr::kWord}}},
      {"T32 upper halfword",
       a32_cpsr | v8::kCpsrThumb,
       0x3006,
       6,
       {{v8::dbgbcr(5), 0},
        {v8::dbgbvr(5), 0x3004},
        {v8::dbgbvr(5) + 4, 0},
        {v8::dbgbcr(5), v8::bcr::kUpperHalfword}}},
      {"T32 lower halfword",
       a32_cpsr | v8::kCpsrThumb,
       0x3004,
       3,
       {{v8::dbgbcr(2), 0},
        {v8::dbgbvr(2), 0x3004},
        {v8::dbgbvr(2) + 4, 0},
        {v8::dbgbcr(2), v8::bcr::kLowerHalfword}}},
      {"comparator 0", 0x0D, 0x2000, 0, {}},
      {"comparator above the count", 0x0D, 0x2000, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    arm_write_core_register(v8::kCpsr, c.cpsr);
    arm_set_hardware_breakpoint(c.address, c.comparator);
    EXPECT_EQ(component_writes(), c.writes);
  }
}

TEST_F(Armv8RunControlTest, ConnectHaltsTheCoreAndDisarmsResetCatch) {
  ASSERT_NO_FATAL_FAILURE(plug());
  core().keep_issued_instructions(true);
  ASSERT_TRUE(force_background_mode());
  EXPECT_EQ(core().state(), RunState::halted);
  EXPECT_EQ(debug_register(v8::kEdecr) & v8::kEdecrRce, 0u);
  EXPECT_EQ(core().issued_instructions().back(), v8::a64::kDsbSy);
}

TEST_F(Armv8RunControlTest, AResetWithResetCatchArmedHaltsAtTheResetAddress) {
  ASSERT_NO_FATAL_FAILURE(plug(frozen(), true, 2));
  ASSERT_TRUE(arm_enable_debug_module());
  // No halt is requested here. The frozen core would sit at its reset address anyway, so the halt
  // reason is what proves the catch.
  cluster->hold_in_reset(true);
  cluster->hold_in_reset(false);
  ASSERT_TRUE(arm_check_halted_after_vector_catch());
  EXPECT_EQ(core().last_halt_reason(), HaltReason::reset_catch);
  EXPECT_EQ(arm_read_pc(), core().config().reset_address);
  EXPECT_TRUE(CA5x_is_aarch32());
}

TEST_F(Armv8RunControlTest, CloseReleasesTheCoreAsItHaltedWithoutHaltingDebug) {
  ASSERT_NO_FATAL_FAILURE(plug());
  // 0x5 is EL1 with its own stack pointer. The halt raises the core to EL3, so the release has to
  // put EL1 back.
  core().set_core_register(kvemu::armv8::kPstate, 1u << 2 | 1u);
  ASSERT_TRUE(arm_enable_debug_module());
  ASSERT_TRUE(arm_go_to_background());
  ASSERT_EQ(core().el(), 3u);
  arm_close_core();
  EXPECT_EQ(core().state(), RunState::running);
  EXPECT_EQ(core().el(), 1u);
  std::uint32_t edscr = 0;
  ASSERT_TRUE(cluster->read(core().config().debug_base + v8::kEdscr, 4, edscr));
  EXPECT_EQ(edscr & v8::Edscr::kHde, 0u);
}

TEST_F(Armv8RunControlTest, CloseOverABrokenLinkSaysTheCoreStaysAtEl3) {
  ASSERT_NO_FATAL_FAILURE(plug());
  core().set_core_register(kvemu::armv8::kPstate, 1u << 2 | 1u);
  ASSERT_TRUE(arm_enable_debug_module());
  ASSERT_TRUE(arm_go_to_background());
  // Sends what is queued while the link still works; the error set next then hits only the traffic
  // of the close.
  flush_queue(kDecodeAll);
  kv::probe::set_HS_ERROR(kv::probe::kHsBad);
  arm_close_core();
  EXPECT_EQ(core().state(), RunState::halted);
  EXPECT_EQ(output_lines_with("the core stays halted at EL3"), 1);
}

}  // namespace
}  // namespace kv::testing
