// Running, halting and restarting the Cortex-A core model: halt requests,
// breakpoint units (match and mismatch, both states), reset vector catch,
// BKPT, and an exception that stalls the core.
#include "debugger.h"

namespace kvemu::cortex_a::testing {
namespace {

// Already shifted to their place in DBGDSCR, to compare with the value under kMoeMask.
constexpr std::uint32_t kMoeHaltRequest = 0u << 2, kMoeBreakpoint = 1u << 2, kMoeBkpt = 3u << 2,
                        kMoeVectorCatch = 5u << 2;
constexpr std::uint32_t kCpsrT = 1u << 5;
// BAS 0b1111, 0b1100, 0b0011 with enable and every mode; bits 22..20 = 0b100: mismatch.
constexpr std::uint32_t kBcrWord = 0x1E7, kBcrUpper = 0x187, kBcrLower = 0x067, kMismatch = 4u << 20;
// Thumb: ADDS R0, #1; from 0x106 a branch back to 0x100.
constexpr std::uint16_t kThumbAdd = 0x3001, kThumbBranchBack = 0xE7FB;

class RunControlTest : public CoreTest {
 protected:
  // An ARM loop at 0 (ADD R0, R0, #1; B 0) and a Thumb loop at 0x100.
  void SetUp() override {
    // The branch at 4 has offset -3 words from PC + 8: 4 + 8 - 12 = 0.
    load_words(0x0, {kAddR0One, 0xEAFFFFFD});
    // The lower halfword comes first in memory: ADDS at 0x100, 0x102 and 0x104, the branch at
    // 0x106.
    load_words(0x100, {std::uint32_t{kThumbAdd} | std::uint32_t{kThumbAdd} << 16,
                       std::uint32_t{kThumbAdd} | std::uint32_t{kThumbBranchBack} << 16});
    debugger_.write(kOslar, 0);
    // Halting debug is on but no halt is requested, so the tests start with a running core.
    debugger_.write(kDscr, kItrEn | kHdbgEn);
  }
  // Halted at `pc` in the state given, by direct register access.
  void halt_at(std::uint32_t pc, bool thumb) {
    // Has no effect on a core that is already halted, so this also works right after a breakpoint.
    debugger_.write(kDrcr, 1);
    ASSERT_EQ(core_.state(), RunState::halted);
    core_.set_core_register(kCpsr, 0x1D3 | (thumb ? kCpsrT : 0u));
    core_.set_core_register(kPc, pc);
  }
  // The registers of neighbouring units are 4 bytes apart. A control value of 0 turns the unit
  // off.
  void set_breakpoint(unsigned unit, std::uint32_t address, std::uint32_t control) {
    debugger_.write(kBvr0 + 4 * unit, address);
    debugger_.write(kBcr0 + 4 * unit, control);
  }
};

TEST_F(RunControlTest, AHaltRequestStopsTheRunningCoreWhereItIs) {
  // An odd count stops inside the loop: 50 rounds of two instructions and one more ADD make 51
  // additions, with the branch at 4 next.
  EXPECT_EQ(core_.run_for(101), 101u);
  debugger_.write(kDrcr, 1);
  EXPECT_EQ(core_.state(), RunState::halted);
  EXPECT_EQ(debugger_.read(kDscr) & (kMoeMask | kHalted), kMoeHaltRequest | kHalted);
  EXPECT_EQ(core_.core_register(kPc), 4u) << "after 51 additions";
  EXPECT_EQ(core_.core_register(0), 51u);
  // A halted core executes nothing, however many instructions are asked for.
  EXPECT_EQ(core_.run_for(10), 0u);

  debugger_.restart();
  EXPECT_EQ(core_.state(), RunState::running);
  EXPECT_FALSE(debugger_.read(kDscr) & kHalted);
  // Resumes with the branch at 4 and then runs one ADD, hence 52.
  EXPECT_EQ(core_.run_for(2), 2u);
  EXPECT_EQ(core_.core_register(0), 52u);
}

// The address register holds a word address, and the byte select picks the halfword. With 0x104
// and 0b1100 the instruction at 0x104 passes and the one at 0x106 halts; 0b0011 does the reverse.
TEST_F(RunControlTest, BreakpointsMatchTheBytesOfTheirInstruction) {
  struct Case {
    const char* name;
    std::uint32_t start;
    bool thumb;
    std::uint32_t bvr;
    std::uint32_t bcr;
    std::uint32_t halt;  // ~0u: never
  };
  const Case cases[] = {
      {"A32 word", 0x0, false, 0x4, kBcrWord, 0x4},
      {"T32 upper halfword", 0x100, true, 0x104, kBcrUpper, 0x106},
      {"T32 lower halfword", 0x102, true, 0x104, kBcrLower, 0x104},
      {"T32 lower halfword only", 0x106, true, 0x100, kBcrLower, 0x100},
      {"disabled", 0x0, false, 0x4, kBcrWord & ~1u, ~0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(halt_at(c.start, c.thumb));
    set_breakpoint(2, c.bvr, c.bcr);
    debugger_.restart();
    // Enough for several rounds of either loop, so a unit that should match is reached.
    core_.run_for(20);
    EXPECT_EQ(core_.state() == RunState::halted, c.halt != ~0u);
    if (c.halt != ~0u) {
      EXPECT_EQ(core_.core_register(kPc), c.halt);
      EXPECT_EQ(debugger_.read(kDscr) & kMoeMask, kMoeBreakpoint);
      EXPECT_EQ(core_.core_register(kCpsr) & kCpsrT, c.thumb ? kCpsrT : 0u);
    }
    // The unit must be off before the next case restarts the core from another address.
    set_breakpoint(2, 0, 0);
  }
}

// A mismatch unit halts at every instruction but the one it names. Set to the current PC, it lets
// that one run and stops at the next, wherever a branch leads.
TEST_F(RunControlTest, AMismatchBreakpointStepsOneInstruction) {
  struct Case {
    std::uint32_t pc;
    bool thumb;
    std::uint32_t bcr;
    std::uint32_t next;
  };
  // From 0x104 the next instruction lies in the same word, so only the byte select tells the two
  // apart; the second and fourth cases step over a branch.
  for (const Case c : {Case{0x0, false, kBcrWord, 0x4}, Case{0x4, false, kBcrWord, 0x0},
                       Case{0x104, true, kBcrLower, 0x106}, Case{0x106, true, kBcrUpper, 0x100}}) {
    SCOPED_TRACE(c.pc);
    ASSERT_NO_FATAL_FAILURE(halt_at(c.pc, c.thumb));
    const std::uint64_t before = core_.counters().instructions;
    set_breakpoint(0, c.pc & ~3u, c.bcr | kMismatch);
    debugger_.restart();
    core_.run_for(20);
    EXPECT_EQ(core_.state(), RunState::halted);
    EXPECT_EQ(core_.core_register(kPc), c.next);
    EXPECT_EQ(core_.counters().instructions - before, 1u);
    set_breakpoint(0, 0, 0);
  }
}

TEST_F(RunControlTest, WithoutHaltingDebugNoBreakpointStopsTheCore) {
  ASSERT_NO_FATAL_FAILURE(halt_at(0, false));
  set_breakpoint(0, 0x4, kBcrWord);
  // Clears HDBGen while the breakpoint stays enabled; breakpoint_event() then returns before it
  // looks at the units.
  debugger_.write(kDscr, kItrEn);
  debugger_.restart();
  EXPECT_EQ(core_.run_for(20), 20u);
  EXPECT_EQ(core_.state(), RunState::running);
}

TEST_F(RunControlTest, ResetVectorCatchHaltsAtTheResetVectorAndDebugStateSurvives) {
  // Outside both loops, so this unit does not halt the core. It is here to show that its address
  // survives the reset.
  set_breakpoint(3, 0x40, kBcrWord);
  debugger_.write(kVcr, 1);
  // Moves R0 and the PC away from their reset values first.
  core_.run_for(7);
  core_.hold_in_reset(true);
  EXPECT_EQ(core_.state(), RunState::in_reset);
  EXPECT_FALSE(debugger_.read(kDscr) & kHalted);
  // The catch takes effect on release: the core halts at address 0 before it has run an
  // instruction.
  core_.hold_in_reset(false);
  EXPECT_EQ(core_.state(), RunState::halted);
  EXPECT_EQ(core_.last_halt_reason(), HaltReason::vector_catch);
  EXPECT_EQ(debugger_.read(kDscr) & kMoeMask, kMoeVectorCatch);
  EXPECT_EQ(core_.core_register(kPc), 0u);
  EXPECT_EQ(core_.core_register(kCpsr), 0x1D3u);
  EXPECT_EQ(debugger_.read(kBvr0 + 12), 0x40u);

  // With the catch off, the same reset takes the halted core back to running.
  debugger_.write(kVcr, 0);
  core_.hold_in_reset(true);
  core_.hold_in_reset(false);
  EXPECT_EQ(core_.state(), RunState::running);
}

TEST_F(RunControlTest, BkptHaltsOnItAndAnUndefinedInstructionStallsTheCore) {
  load_words(0x200, {kAddR0One, kBkpt, kUdf});
  ASSERT_NO_FATAL_FAILURE(halt_at(0x200, false));
  debugger_.restart();
  core_.run_for(10);
  EXPECT_EQ(core_.state(), RunState::halted);
  // The halt is on the BKPT itself, not after it.
  EXPECT_EQ(core_.core_register(kPc), 0x204u);
  EXPECT_EQ(debugger_.read(kDscr) & kMoeMask, kMoeBkpt);

  // Steps over the BKPT by hand, as a restart at 0x204 would meet it again.
  core_.set_core_register(kPc, 0x208);
  debugger_.restart();
  core_.run_for(10);
  // An undefined instruction does not enter debug state by itself. The halt request is also
  // accepted from the stalled state and leaves the PC on the instruction.
  EXPECT_EQ(core_.state(), RunState::stalled);
  debugger_.write(kDrcr, 1);
  EXPECT_EQ(core_.state(), RunState::halted);
  EXPECT_EQ(core_.core_register(kPc), 0x208u);
}

// Each of the two reads lets the core run 50 instructions, so 100 in all: 50 rounds of the loop
// and 50 additions. The reads need neither the OS lock off nor a halt.
TEST(CoreSpeedTest, ARunningCoreAdvancesOnEveryDebugBusAccess) {
  CoreConfig config;
  config.instructions_per_access = 50;
  CortexACore core(config);
  const std::uint8_t loop[] = {0x01, 0x00, 0x80, 0xE2, 0xFD, 0xFF, 0xFF, 0xEA};  // ADD R0, R0, #1; B 0
  ASSERT_TRUE(core.load(0, loop));
  Debugger debugger(core);
  debugger.read(kDidr);
  debugger.read(kDidr);
  EXPECT_EQ(core.counters().instructions, 100u);
  EXPECT_EQ(core.core_register(0), 50u);
}

}  // namespace
}  // namespace kvemu::cortex_a::testing
