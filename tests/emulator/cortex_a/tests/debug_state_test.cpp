// Instructions through DBGITR on a halted core: what the model does itself
// (DCC transfers, the PC, the T bit) and what runs on the engine, the DCC
// handshake in the normal and the fast mode, sticky exceptions, slow cores.
#include "debugger.h"

namespace kvemu::cortex_a::testing {
namespace {

// The abort case below relies on no memory answering here.
constexpr std::uint32_t kUnmapped = 0x00200000;
constexpr std::uint32_t kCpsrT = 1u << 5;

class DebugStateTest : public CoreTest {
 protected:
  explicit DebugStateTest(CoreConfig config = manual_config()) : CoreTest(std::move(config)) {}
  // Each test of this fixture starts with the core halted, the OS lock off and DBGITR enabled. The
  // wrapper is needed because an ASSERT inside a helper returns only from that helper.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(debugger_.enable_and_halt()); }
};

// In debug state the PC is the model's restart address. A read gives it plus 8 in ARM state and
// plus 4 in Thumb state, so 0x8000 reads as 0x8008 or 0x8004.
TEST_F(DebugStateTest, PcReadsRunAheadByTheStateAndPcWritesOnlyMoveTheRestartAddress) {
  struct Case {
    bool thumb;
    std::uint32_t written;
    std::uint32_t pc_read;
    std::uint32_t restart;
  };
  for (const Case c : {Case{false, 0x8000, 0x8008, 0x9000}, Case{true, 0x8000, 0x8004, 0x9000}}) {
    SCOPED_TRACE(c.thumb ? "T32" : "A32");
    core_.set_core_register(kCpsr, 0x1D3 | (c.thumb ? kCpsrT : 0u));
    core_.set_core_register(kPc, c.written);
    debugger_.execute(kMovR0Pc);
    EXPECT_EQ(debugger_.reg(0), c.pc_read);
    // Bit 0 is set to show that it does not select Thumb state here. Both alignment masks turn
    // 0x9001 into 0x9000, while last_pc_write() keeps the raw value.
    debugger_.set_reg(0, 0x9001);
    debugger_.execute(kMovPcR0);
    EXPECT_EQ(core_.core_register(kPc), c.restart);
    EXPECT_EQ(core_.last_pc_write(), 0x9001u);
    EXPECT_EQ(core_.core_register(kCpsr) & kCpsrT, c.thumb ? kCpsrT : 0u) << "the state stays";
  }
}

// The model tracks T itself while the core is halted and leaves the mode change to the engine, so
// a CPSR write has to reach both. SP shows the mode change, being banked between Supervisor (0x13)
// and IRQ (0x12).
TEST_F(DebugStateTest, CpsrTransfersCarryTheThumbBitAndSwitchTheRegisterBank) {
  core_.set_core_register(kCpsr, 0x1D3 | kCpsrT);
  debugger_.set_reg(13, 0x5000);
  debugger_.execute(kMrsR0Cpsr);
  EXPECT_EQ(debugger_.reg(0), 0x1D3u | kCpsrT);

  debugger_.set_reg(0, 0x1D2);  // IRQ mode, ARM state
  debugger_.execute(kMsrCpsrR0);
  EXPECT_EQ(core_.core_register(kCpsr), 0x1D2u);
  EXPECT_NE(debugger_.reg(13), 0x5000u) << "IRQ mode has its own SP";
  debugger_.set_reg(0, 0x1D3);
  debugger_.execute(kMsrCpsrR0);
  // Going back to Supervisor mode must bring its own SP back untouched.
  EXPECT_EQ(debugger_.reg(13), 0x5000u);
}

TEST_F(DebugStateTest, OrdinaryInstructionsRunOnTheCoresRegistersAndMemory) {
  load_words(0x3000, {0x44332211});
  debugger_.set_reg(0, 41);
  debugger_.execute(kAddR0One);
  EXPECT_EQ(debugger_.reg(0), 42u);
  // The value read over the DCC and the one read directly from the model must agree.
  EXPECT_EQ(core_.core_register(0), 42u);
  // Byte 2 of the little-endian word 0x44332211 is 0x33.
  debugger_.set_reg(0, 0x3002);
  debugger_.execute(kLdrbR1R0);
  EXPECT_EQ(debugger_.reg(1), 0x33u);
  EXPECT_EQ(debugger_.read(kDscr) & (kSdAbort | kUndefined), 0u);
}

// An instruction that ends the engine's translation (ISB) makes it look at
// the next, still empty slot; the instruction issued next lands there.
TEST_F(DebugStateTest, AnInstructionInAFreshSlotRunsAfterOneThatEndedTheTranslation) {
  debugger_.set_reg(0, 41);
  // set_reg is a DCC transfer that the model performs without a scratch slot, so the ISB and the
  // ADD get neighbouring slots. If scratch_slot() did not make the engine forget the new slot, the
  // ADD could be skipped in favour of the empty word translated earlier.
  debugger_.execute(0xEE070F95);  // MCR p15, 0, R0, c7, c5, 4 (ISB)
  debugger_.execute(kAddR0One);
  EXPECT_EQ(core_.core_register(0), 42u);
}

TEST_F(DebugStateTest, TheDccFlagsFollowEachTransfer) {
  debugger_.set_reg(5, 0xCAFE0005);
  debugger_.execute(mcr_to_dtrtx(5));
  EXPECT_TRUE(debugger_.read(kDscr) & kTxFull);
  // Reading DBGDTRTX is what clears TXfull, so the flag has to be checked before the read.
  EXPECT_EQ(debugger_.read(kDtrTx), 0xCAFE0005u);
  EXPECT_FALSE(debugger_.read(kDscr) & kTxFull);

  debugger_.write(kDtrRx, 1);
  debugger_.write(kDtrRx, 2);  // dropped: the first still waits
  EXPECT_TRUE(debugger_.read(kDscr) & kRxFull);
  debugger_.execute(mrc_from_dtrrx(7));
  EXPECT_FALSE(debugger_.read(kDscr) & kRxFull);
  EXPECT_EQ(debugger_.reg(7), 1u);
}

TEST_F(DebugStateTest, FastModeRunsTheLatchedInstructionOnEveryTransfer) {
  load_words(0x4000, {0xA0, 0xA1, 0xA2, 0xA3});
  debugger_.set_reg(0, 0x4000);
  // Still in normal mode, so this loads 0xA0 at once and moves R0 to 0x4004.
  debugger_.execute(kLdcR0PostIncrement);
  const std::uint32_t dscr = debugger_.read(kDscr);
  // DBGITR still holds the LDC: in fast mode each read runs it again.
  debugger_.write(kDscr, (dscr & ~(3u << 20)) | kFastMode);
  // Changing the mode issues nothing by itself; the count is still that of the first load.
  EXPECT_EQ(core_.counters().dcc_loads, 1u);
  // Each read returns the word loaded before it and then loads the next: the three reads give 0xA0
  // to 0xA2 and leave 0xA3 in DBGDTRTX.
  for (std::uint32_t word = 0xA0; word < 0xA3; ++word) EXPECT_EQ(debugger_.read(kDtrTx), word);
  // Normal mode must be back before the last word is read, or that read would issue a fifth load
  // from 0x4010.
  debugger_.write(kDscr, dscr);
  EXPECT_EQ(debugger_.read(kDtrTx), 0xA3u);
  EXPECT_EQ(core_.counters().dcc_loads, 4u) << "no word beyond the four";
  EXPECT_EQ(core_.counters().dtrtx_fast_reads, 3u);
  EXPECT_EQ(debugger_.reg(0), 0x4010u);

  debugger_.write(kDscr, (dscr & ~(3u << 20)) | kFastMode);
  // Fast mode only latches this. The write of 0x5000 that follows runs it and so puts the store
  // address into R0.
  debugger_.write(kItr, mrc_from_dtrrx(0));
  debugger_.write(kDtrRx, 0x5000);
  debugger_.write(kItr, kStcR0PostIncrement);
  EXPECT_EQ(core_.counters().dcc_stores, 0u) << "latched, not run";
  // Each write fills DBGDTRRX and runs the latched STC, which empties it again and moves R0 on by
  // 4.
  for (std::uint32_t word : {0xB0u, 0xB1u}) debugger_.write(kDtrRx, word);
  debugger_.write(kDscr, dscr);
  EXPECT_EQ(word_at(0x5000), 0xB0u);
  EXPECT_EQ(word_at(0x5004), 0xB1u);
  EXPECT_FALSE(debugger_.read(kDscr) & kRxFull);
}

TEST_F(DebugStateTest, AnExceptionIsStickyAndStopsInstructionsUntilCleared) {
  struct Case {
    const char* name;
    std::uint32_t opcode;
    std::uint32_t address;
    std::uint32_t flag;
  };
  // The byte load fails on the engine and the misaligned LDC in the model's own DCC path; both
  // must raise the same flag.
  for (const Case c :
       {Case{"load from nowhere", kLdrbR1R0, kUnmapped, kSdAbort},
        Case{"misaligned LDC", 0xED905E00, 0x4002, kSdAbort}, Case{"undefined", kUdf, 0, kUndefined}}) {
    SCOPED_TRACE(c.name);
    debugger_.set_reg(0, c.address);
    debugger_.set_reg(3, 7);
    debugger_.execute(c.opcode);
    EXPECT_EQ(debugger_.read(kDscr) & (kSdAbort | kUndefined), c.flag);
    // issue() returns before it counts when a sticky flag is set, so an unchanged counter shows
    // that the instruction was dropped.
    const std::uint64_t issued = core_.counters().issued;
    debugger_.execute(mrc_from_dtrrx(3));
    EXPECT_EQ(core_.counters().issued, issued) << "not issued while the flag is set";
    // Bit 2 clears the sticky flags. Without it the next case's set_reg would be dropped too.
    debugger_.write(kDrcr, 4);
    EXPECT_EQ(debugger_.read(kDscr) & (kSdAbort | kUndefined), 0u);
    EXPECT_EQ(debugger_.reg(3), 7u);
  }
}

// The delay is counted in DBGDSCR reads. With a delay of 2 the first read leaves 1 and shows
// nothing; the second reaches 0, runs the instruction and reports its completion and TXfull
// together.
TEST(SlowCoreTest, AnInstructionTakesEffectWhenItCompletes) {
  CoreConfig config = manual_config();
  config.instruction_delay = 2;
  CortexACore core(config);
  Debugger debugger(core);
  ASSERT_NO_FATAL_FAILURE(debugger.enable_and_halt());
  // Written directly, because Debugger::execute reads DBGDSCR first.
  debugger.write(kItr, mcr_to_dtrtx(0));
  EXPECT_EQ(debugger.read(kDscr) & (kInstrCompl | kTxFull), 0u);
  debugger.write(kItr, kAddR0One);  // ignored: the last one is not done
  EXPECT_EQ(debugger.read(kDscr) & (kInstrCompl | kTxFull), kInstrCompl | kTxFull);
  EXPECT_EQ(core.counters().issued, 1u);

  CoreConfig stuck = manual_config();
  // This value is not counted down, so polling does not bring the instruction to completion.
  stuck.instruction_delay = kNeverCompletes;
  CortexACore never(stuck);
  Debugger patient(never);
  ASSERT_NO_FATAL_FAILURE(patient.enable_and_halt());
  patient.write(kItr, mcr_to_dtrtx(0));
  for (int poll = 0; poll < 100; ++poll) ASSERT_EQ(patient.read(kDscr) & (kInstrCompl | kTxFull), 0u);
}

// InstrCompl is reported only in debug state, and issue() refuses while the core runs. The setup
// is done by hand because enable_and_halt() would halt the core.
TEST(RunningCoreTest, IgnoresDbgitrAndShowsNoCompletion) {
  CortexACore core(manual_config());
  Debugger debugger(core);
  debugger.write(kOslar, 0);
  debugger.write(kDscr, kItrEn | kHdbgEn);
  EXPECT_EQ(debugger.read(kDscr) & (kHalted | kInstrCompl), 0u);
  debugger.write(kItr, mcr_to_dtrtx(0));
  EXPECT_EQ(core.counters().issued, 0u);
  EXPECT_FALSE(debugger.read(kDscr) & kTxFull);
}

}  // namespace
}  // namespace kvemu::cortex_a::testing
