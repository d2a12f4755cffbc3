// The emulated ARMv8 cluster as a debugger on its debug bus sees it: the
// ROM table, the locks, the CTIs, the 64-bit DCC and EDITR, memory access
// mode, the level changes of debug state, halting step and breakpoints.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kvemu/armv8/armv8_cluster.h"

namespace kvemu::armv8 {
namespace {

constexpr std::uint32_t kEdscr = 0x088;
constexpr std::uint32_t kEditr = 0x084;
constexpr std::uint32_t kDtrRx = 0x080;
constexpr std::uint32_t kDtrTx = 0x08C;
constexpr std::uint32_t kEdrcr = 0x090;
constexpr std::uint32_t kEdecr = 0x024;
constexpr std::uint32_t kHde = 1u << 14;
constexpr std::uint32_t kMa = 1u << 20;
constexpr std::uint32_t kErr = 1u << 6;
constexpr std::uint32_t kTxFull = 1u << 29;
constexpr std::uint32_t kRxFull = 1u << 30;
constexpr std::uint32_t kKey = 0xC5ACCE55;
constexpr std::uint32_t kA64Nop = 0xD503201F;

class ClusterTest : public ::testing::Test {
 protected:
  // Both locks start open, so tests can write the debug and CTI registers without the unlocking
  // writes.
  static ClusterConfig unlocked() {
    ClusterConfig config;
    config.instructions_per_access = 0;
    config.os_locked = false;
    config.software_locked = false;
    return config;
  }

  std::uint32_t read(std::uint32_t address) {
    // A failed read is reported and the test goes on with 0.
    std::uint32_t value = 0;
    EXPECT_TRUE(cluster.read(address, 4, value)) << std::hex << address;
    return value;
  }
  void write(std::uint32_t address, std::uint32_t value) { EXPECT_TRUE(cluster.write(address, 4, value)); }
  std::uint32_t debug(std::uint32_t n) const { return cluster.config().cores[n].debug_base; }
  std::uint32_t cti(std::uint32_t n) const { return cluster.config().cores[n].cti_base; }
  // Halting debug on, the CTI passing channel 0 to the debug request.
  void prepare(std::uint32_t n) {
    // HDE comes first because set_debug_request() halts a core only if HDE is already set when the
    // request is asserted.
    write(debug(n) + kEdscr, kHde);
    write(cti(n), 1);
    write(cti(n) + 0x0A0, 1);
  }
  // As a debugger does: the channel maps to the debug request only for the pulse.
  void halt(std::uint32_t n) {
    prepare(n);
    write(cti(n) + 0x01C, 1);
    // Unmapped again so that a later pulse on channel 0, such as the one for a restart, does not
    // also request a halt.
    write(cti(n) + 0x0A0, 0);
    // A failure here returns from halt() alone, leaving the request unacknowledged while the
    // calling test goes on.
    ASSERT_EQ(cluster.core(n).state(), RunState::halted);
    // Acknowledges the debug request. While it stays asserted, restart() would enter debug state
    // again at once.
    write(cti(n) + 0x010, 1);
  }
  void editr(std::uint32_t n, std::uint32_t opcode) { write(debug(n) + kEditr, opcode); }

  Armv8Cluster cluster{unlocked()};
};

TEST_F(ClusterTest, TheRomTableListsEachDebugBlockThenItsCtiWithTheirIdentification) {
  const std::uint32_t rom = cluster.config().rom_table;
  const std::uint32_t expected[] = {debug(0), cti(0), debug(1), cti(1)};
  // An entry holds the component's distance from the table in its upper 20 bits, with the low two
  // bits set.
  for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(read(rom + 4 * k), ((expected[k] - rom) & ~0xFFFu) | 3u);
  EXPECT_EQ(read(rom + 16), 0u);
  // PIDR0/PIDR1 name the part, CIDR1 the class.
  const auto part = [&](std::uint32_t base) { return read(base + 0xFE0) | (read(base + 0xFE4) & 0xFu) << 8; };
  // 0x4A1 is put together from 0xA1 in PIDR0 and the low four bits, 4, of PIDR1.
  EXPECT_EQ(part(rom), 0x4A1u);
  EXPECT_EQ(read(rom + 0xFF4), 0x10u);
  EXPECT_EQ(part(debug(0)), 0xD03u);
  EXPECT_EQ(part(cti(1)), 0x9A8u);
  EXPECT_EQ(read(cti(1) + 0xFF4), 0x90u);
}

TEST_F(ClusterTest, LockedRegistersIgnoreWritesUntilTheirLocksOpen) {
  ClusterConfig config = unlocked();
  config.os_locked = true;
  config.software_locked = true;
  Armv8Cluster locked(config);
  const std::uint32_t base = config.cores[0].debug_base;
  const auto read_at = [&](std::uint32_t address) {
    std::uint32_t value = 0;
    EXPECT_TRUE(locked.read(address, 4, value));
    return value;
  };
  EXPECT_EQ(read_at(base + 0x314) & 0x20u, 0x20u);  // EDPRSR.OSLK
  EXPECT_EQ(read_at(base + 0xFB4), 3u);             // EDLSR: implemented, locked
  // A locked register still accepts the bus access, so the dropped write shows up only when the
  // register is read back.
  ASSERT_TRUE(locked.write(base + kEdscr, 4, kHde));
  EXPECT_EQ(read_at(base + kEdscr) & kHde, 0u);
  ASSERT_TRUE(locked.write(base + 0xFB0, 4, kKey));
  ASSERT_TRUE(locked.write(base + kEdscr, 4, kHde));
  EXPECT_EQ(read_at(base + kEdscr) & kHde, 0u) << "the OS lock still holds";
  ASSERT_TRUE(locked.write(base + 0x300, 4, 0));
  ASSERT_TRUE(locked.write(base + kEdscr, 4, kHde));
  EXPECT_EQ(read_at(base + kEdscr) & kHde, kHde);

  const std::uint32_t cti_base = config.cores[0].cti_base;
  // The CTI has a software lock of its own, which the key written to the debug block has not
  // opened.
  ASSERT_TRUE(locked.write(cti_base, 4, 1));
  EXPECT_EQ(read_at(cti_base), 0u);
  ASSERT_TRUE(locked.write(cti_base + 0xFB0, 4, kKey));
  ASSERT_TRUE(locked.write(cti_base, 4, 1));
  EXPECT_EQ(read_at(cti_base), 1u);
}

TEST_F(ClusterTest, ChannelEventsFireTheMappedTriggersAndPassTheGate) {
  struct Case {
    const char* name;
    std::uint32_t glben;
    std::uint32_t gate;
    bool first_halts;
    bool second_halts;
  };
  const Case cases[] = {
      {"gate open", 1, 1, true, true},
      {"gate closed", 1, 0, true, false},
      {"CTI disabled", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cluster for each case keeps halted cores and held requests from carrying over.
    Armv8Cluster fresh(unlocked());
    for (std::uint32_t n = 0; n < 2; ++n) {
      ASSERT_TRUE(fresh.write(debug(n) + kEdscr, 4, kHde));
      // CTI 1 is enabled in each case, so whether core 1 halts depends on what CTI 0 lets out.
      ASSERT_TRUE(fresh.write(cti(n), 4, n == 0 ? c.glben : 1));
      ASSERT_TRUE(fresh.write(cti(n) + 0x0A0, 4, 1));
    }
    // The gate stands between CTI 0 and the other CTI, not before its own triggers: closed, it
    // spares core 1 while core 0 still halts.
    ASSERT_TRUE(fresh.write(cti(0) + 0x140, 4, c.gate));
    ASSERT_TRUE(fresh.write(cti(0) + 0x01C, 4, 1));
    EXPECT_EQ(fresh.core(0).state() == RunState::halted, c.first_halts);
    EXPECT_EQ(fresh.core(1).state() == RunState::halted, c.second_halts);
  }
  // The debug request is held until acknowledged; the restart request restarts.
  halt(0);
  EXPECT_FALSE(cluster.core(0).debug_request());
  // Maps channel 0 to trigger output 1, the restart request. Output 0 was unmapped by halt(), so
  // the next pulse restarts without requesting a halt.
  write(cti(0) + 0x0A4, 1);
  write(cti(0) + 0x01C, 1);
  EXPECT_EQ(cluster.core(0).state(), RunState::running);
}

TEST_F(ClusterTest, TheDccMovesDoublewordsBetweenTheDebuggerAndXRegisters) {
  Armv8Core& core = cluster.core(0);
  core.set_core_register(5, 0x1122334455667788ull);
  halt(0);
  editr(0, 0xD5130405);  // MSR DBGDTR_EL0, X5
  EXPECT_EQ(read(debug(0) + kEdscr) & (kTxFull | kRxFull), kTxFull);
  // Going out, DTRTX carries the low word of X5 and DTRRX the high word.
  EXPECT_EQ(read(debug(0) + kDtrTx), 0x55667788u);
  EXPECT_EQ(read(debug(0) + kDtrRx), 0x11223344u);
  // Coming in, the halves swap registers: DTRRX supplies the low word of X6 and DTRTX the high
  // word.
  write(debug(0) + kDtrRx, 0xCAFEF00D);
  write(debug(0) + kDtrTx, 0x0BADBEEF);
  EXPECT_EQ(read(debug(0) + kEdscr) & kRxFull, kRxFull);
  editr(0, 0xD5330406);  // MRS X6, DBGDTR_EL0
  EXPECT_EQ(core.core_register(6), 0x0BADBEEFCAFEF00Dull);
  // The core's read of the DCC empties it, so RXfull drops.
  EXPECT_EQ(read(debug(0) + kEdscr) & kRxFull, 0u);
}

// ISB ends the engine's translation, which then looks at the next, still
// unused slot; the instruction issued next lands there and must run.
TEST_F(ClusterTest, AnInstructionInAFreshSlotRunsAfterOneThatEndedTheTranslation) {
  Armv8Core& core = cluster.core(0);
  core.set_core_register(kSp, 0x7FF00);
  halt(0);
  editr(0, 0xD50330DF);  // ISB
  editr(0, 0x910003E0);  // MOV X0, SP
  EXPECT_EQ(core.core_register(0), 0x7FF00u);
  EXPECT_EQ(read(debug(0) + kEdscr) & kErr, 0u) << "a no-op, not an undefined zero, follows each slot";
}

TEST_F(ClusterTest, MemoryAccessModeMovesWordsAtX0UntilAnAbort) {
  Armv8Core& core = cluster.core(0);
  halt(0);
  const std::uint32_t end = cluster.config().ram[0].size;
  // Leaves room for exactly two words: the stores at end - 8 and end - 4 succeed and the third, at
  // end, aborts. Using the size as an end address needs the first region to start at 0.
  core.set_core_register(0, end - 8);
  // HDE is repeated because the value written replaces both bits; writing kHde alone further down
  // is what turns memory access mode off.
  write(debug(0) + kEdscr, kHde | kMa);
  write(debug(0) + kDtrRx, 0x11111111);
  write(debug(0) + kDtrRx, 0x22222222);
  EXPECT_EQ(core.core_register(0), end);
  write(debug(0) + kDtrRx, 0x33333333);
  EXPECT_EQ(read(debug(0) + kEdscr) & kErr, kErr);
  EXPECT_EQ(core.core_register(0), end) << "nothing moves after the abort";
  // While ERR is set EDITR does nothing; EDRCR.CSE clears it.
  write(debug(0) + kEdscr, kHde);
  editr(0, 0xD2800020);  // MOV X0, #1
  EXPECT_EQ(core.core_register(0), end);
  write(debug(0) + kEdrcr, 4);
  editr(0, 0xD2800020);
  EXPECT_EQ(core.core_register(0), 1u);

  core.set_core_register(0, end - 8);
  write(debug(0) + kEdscr, kHde | kMa);
  // Loaded words arrive one read late, so this first result is dropped and the next two reads
  // return the words stored above.
  read(debug(0) + kDtrTx);
  EXPECT_EQ(read(debug(0) + kDtrTx), 0x11111111u);
  EXPECT_EQ(read(debug(0) + kDtrTx), 0x22222222u);
  // DTRTX was read three times, but just two words lie between end - 8 and the end of the RAM.
  EXPECT_EQ(core.counters().memory_mode_loads, 2u);
  EXPECT_EQ(core.counters().memory_mode_stores, 2u);
}

TEST_F(ClusterTest, DcpsLeavesTheReturnStateUnknownSoARestartWithoutItStalls) {
  Armv8Core& core = cluster.core(0);
  core.set_core_register(kPstate, 1u << 2 | 1u);  // EL1h
  halt(0);
  ASSERT_EQ(core.el(), 1u);
  // Leaves DLR and DSPSR UNKNOWN, which restart() answers by stalling the core instead of resuming
  // at a made-up address.
  editr(0, 0xD4A00003);  // DCPS3
  EXPECT_EQ(core.el(), 3u);
  write(cti(0) + 0x0A4, 1);
  write(cti(0) + 0x01C, 1);
  EXPECT_EQ(core.state(), RunState::stalled);

  Armv8Cluster again(unlocked());
  Armv8Core& second = again.core(0);
  second.set_core_register(kPstate, 1u << 2 | 1u);
  ASSERT_TRUE(again.write(debug(0) + kEdscr, 4, kHde));
  // Drives the core's input directly instead of going through the CTI. With HDE set, asserting
  // halts at once; releasing does not resume the core, but keeps restart() from halting it again.
  second.set_debug_request(true);
  second.set_debug_request(false);
  const auto run = [&](std::uint32_t opcode) { ASSERT_TRUE(again.write(debug(0) + kEditr, 4, opcode)); };
  run(0xD4A00003);                   // DCPS3
  second.set_core_register(0, 0x5);  // EL1h
  run(0xD51E4000);                   // MSR SPSR_EL3, X0
  // Returns to the level named in SPSR_EL3: bits 3:2 of 0x5 give EL1.
  run(0xD6BF03E0);                   // DRPS
  EXPECT_EQ(second.el(), 1u);
  // Gives the restart a known state and address again; without both, this core would stall like
  // the first one.
  second.set_core_register(kPstate, 0x5);
  second.set_core_register(kPc, 0);
  second.restart_request();
  EXPECT_EQ(second.state(), RunState::running);
  EXPECT_EQ(second.el(), 1u);
}

TEST_F(ClusterTest, HaltingStepStopsAfterOneInstructionAndBreakpointsMatchTheirBytes) {
  std::vector<std::uint8_t> nops;
  // Four NOPs fill 0x1000 to 0x100F, each stored low byte first.
  for (int k = 0; k < 4; ++k)
    for (int b = 0; b < 4; ++b) nops.push_back(static_cast<std::uint8_t>(kA64Nop >> (8 * b)));
  ASSERT_TRUE(cluster.load(0x1000, nops));
  Armv8Core& core = cluster.core(0);
  // Set before the halt, so that the halt records 0x1000 as the restart address.
  core.set_core_register(kPc, 0x1000);
  halt(0);
  // Stepping must be enabled before the restart, because restart() is where EDECR.SS arms the
  // step.
  write(debug(0) + kEdecr, 4);
  write(cti(0) + 0x0A4, 1);
  write(cti(0) + 0x01C, 1);
  // The budget of 10 is not used up: the NOP at 0x1000 runs, and the step halts the core before
  // the one at 0x1004.
  core.run_for(10);
  EXPECT_EQ(core.last_halt_reason(), HaltReason::halting_step);
  EXPECT_EQ(core.core_register(kPc), 0x1004u);
  EXPECT_EQ(read(debug(0) + 0x020) & 4u, 4u);  // EDESR.SS

  // With stepping left on, the core would also stop at 0x1008, but as a halting step, since that
  // is tested before the breakpoints.
  write(debug(0) + kEdecr, 0);
  write(debug(0) + 0x400, 0x1008);
  // Bit 0 enables the unit, bits 8:5 are 0xF and select all four bytes of the word, and bits 23:20
  // are 0, an address match.
  write(debug(0) + 0x408, 0x21E7);
  // Output 1 is still mapped to channel 0, so the pulse alone restarts the core at 0x1004.
  write(cti(0) + 0x01C, 1);
  core.run_for(10);
  EXPECT_EQ(core.last_halt_reason(), HaltReason::breakpoint);
  // The NOP at 0x1004 has run; the one at 0x1008 has not, as a breakpoint halts before its
  // instruction.
  EXPECT_EQ(core.core_register(kPc), 0x1008u);
}

}  // namespace
}  // namespace kvemu::armv8
