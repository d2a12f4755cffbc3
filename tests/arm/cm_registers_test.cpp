/*
 * Checks how core registers move between a fake Cortex-M core and the register cache, over SWD and
 * JTAG. A save copies registers 0 to 20 into the cache, a write to a cached register marks its
 * entry dirty, and a restore queues the dirty entries and empties the cache, so the core changes
 * when the queue is flushed. Registers that are not cached are transferred directly, with a wait
 * for the core to report ready. The cache, the shift queue and the memory error flag are shared
 * state reached through free functions, so each pass connects anew before it looks at them.
 */
#include <algorithm>
#include <string>

#include "cm_core_fake.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/shift_queue.h"
#include "kv/testing/capture_log.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

// Marks a write in the fake's transfer list, at the place of the write bit in DCRSR: 3 | kWrite is
// 0x10003, a write of register 3, while a plain 3 is a read.
constexpr std::uint32_t kWrite = 0x10000;

// Counts lines, not occurrences: a line that holds the text twice still adds one.
int lines_with(const CapturingLogSink& log, const std::string& text) {
  const auto& lines = log.lines();
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

class CmRegistersTest : public CortexMTest {
 protected:
  // Halts the fake behind the back of the code under test, which learns of the halt when
  // CM_TEST_FOR_FREEZE runs. Each register gets 0x1000 plus its number, so a value read from the
  // wrong register shows which one it came from.
  void connect_halted(bool swd) {
    connect(swd);
    current_core_settings().debug_enabled = true;
    halt_core();
    for (std::uint32_t n = 0; n < 128; ++n) core->registers[n] = 0x1000 + n;
  }
  const cached_register& cache(std::uint32_t n) { return core_registers(1).core[n]; }
  // Counts reads, because a write is recorded with kWrite added and does not equal the bare
  // selector.
  int transfers_of(std::uint32_t selector) {
    return static_cast<int>(std::count(core->transfers.begin(), core->transfers.end(), selector));
  }
};

TEST_F(CmRegistersTest, SaveFillsTheCacheThroughTheBankedRegisters) {
  for (bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    connect_halted(swd);
    // A dirty mark from before the save must vanish, since the entry then equals what the core
    // holds.
    core_registers(1).core[5].dirty = true;
    CM_SAVE_ALL_CORE_REGISTERS();
    EXPECT_FALSE(memory_error_flag());
    for (std::uint32_t n = 0; n <= 20; ++n) {
      EXPECT_TRUE(cache(n).valid) << n;
      EXPECT_FALSE(cache(n).dirty) << n;
      EXPECT_EQ(cache(n).value, 0x1000u + n) << n;
    }
    EXPECT_FALSE(cache(21).valid);
    // The whole list is compared, so each register must be read once, in ascending order, and the
    // dirty entry 5 must not be written back on the way.
    std::vector<std::uint32_t> expected(21);
    for (std::uint32_t n = 0; n <= 20; ++n) expected[n] = n;
    EXPECT_EQ(core->transfers, expected);
    // DHCSR is the block's first banked register, so TAR stays on it.
    EXPECT_EQ(target->mem_ap().tar(), kFakeDhcsr);
  }
}

TEST_F(CmRegistersTest, JtagSaveCostsThreeApaccScansPerRegister) {
  connect_halted(false);
  // Taking the difference of two runs cancels the fixed cost of a save. Five registers against one
  // leaves four extra, at three scans each: 12.
  const std::size_t before_one = target->jtag_dp().transactions();
  CM_save_core_register_range(0, 0);
  const std::size_t one = target->jtag_dp().transactions() - before_one;
  const std::size_t before_five = target->jtag_dp().transactions();
  CM_save_core_register_range(0, 4);
  const std::size_t five = target->jtag_dp().transactions() - before_five;
  EXPECT_EQ(five - one, 3u * 4u);
  EXPECT_EQ(cache(4).value, 0x1004u);
}

TEST_F(CmRegistersTest, RangesOutsideTheCacheDoNothing) {
  connect_halted(true);
  // Each range is wrong at one end only. It must be refused as a whole and not clipped, which is
  // why register 0, inside both ranges, has to stay invalid.
  for (auto [first, last] : {std::pair{0, 128}, std::pair{-1, 5}}) {
    SCOPED_TRACE(::testing::Message() << first << ".." << last);
    const std::int32_t queued = queue_count();
    const std::size_t exchanges = sink_->exchanges.size();
    CM_save_core_register_range(first, last);
    EXPECT_EQ(queue_count(), queued);
    EXPECT_EQ(sink_->exchanges.size(), exchanges);
    EXPECT_FALSE(cache(0).valid);
  }
}

TEST_F(CmRegistersTest, RestoreSendsOnlyChangedRegistersInAscendingOrder) {
  for (bool swd : {true, false}) {
    SCOPED_TRACE(swd ? "SWD" : "JTAG");
    connect_halted(swd);
    CM_SAVE_ALL_CORE_REGISTERS();
    // The PC is written before register 3, so the order expected below comes from the register
    // numbers and not from the order of the writes.
    CM_WRITE_CORE_REGISTER(15, 0x20000200);
    CM_WRITE_CORE_REGISTER(3, 0x33);
    EXPECT_TRUE(cache(15).dirty);
    EXPECT_EQ(cache(15).value, 0x20000200u);
    EXPECT_EQ(core->registers[15], 0x100Fu);
    // Drops the 21 reads of the save, leaving what the restore itself causes.
    core->transfers.clear();
    CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
    // The cache is emptied as soon as the writes are queued. From here until the flush, the new
    // values exist in the queue alone.
    EXPECT_FALSE(cache(0).valid);
    EXPECT_FALSE(cache(15).dirty);
    EXPECT_TRUE(core->transfers.empty());  // queued only
    flush_queue(kDecodeAll);
    const std::vector<std::uint32_t> expected = {3 | kWrite, 15 | kWrite};
    EXPECT_EQ(core->transfers, expected);
    EXPECT_EQ(core->registers[3], 0x33u);
    EXPECT_EQ(core->registers[15], 0x20000200u);
    EXPECT_FALSE(memory_error_flag());
  }
}

TEST_F(CmRegistersTest, RestoreWithoutChangesOnlyEmptiesTheCache) {
  connect_halted(true);
  CM_SAVE_ALL_CORE_REGISTERS();
  flush_queue(kDecodeAll);
  const std::int32_t queued = queue_count();
  CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
  EXPECT_EQ(queue_count(), queued);
  EXPECT_FALSE(cache(7).valid);
}

TEST_F(CmRegistersTest, WriteToAnUncachedRegisterGoesStraightToTheCore) {
  connect_halted(true);
  // No flush follows this write: an uncached register must have reached the core when the call
  // returns.
  CM_WRITE_CORE_REGISTER(33, 0x03000000);  // FPSCR, never cached
  EXPECT_EQ(core->registers[33], 0x03000000u);
  EXPECT_FALSE(cache(33).valid);
  EXPECT_FALSE(cache(33).dirty);
  EXPECT_FALSE(memory_error_flag());
}

TEST_F(CmRegistersTest, FpuRegistersAreSavedOnDemandAfterAHalt) {
  connect_halted(true);
  // No halt seen yet: S5 alone, read directly and not kept.
  EXPECT_EQ(CM_READ_CORE_REGISTER(69), 0x1045u);
  EXPECT_EQ(core->transfers, std::vector<std::uint32_t>{69});
  EXPECT_FALSE(cache(69).valid);

  // Once this call has seen the halt, reading one FPU register saves the whole bank, 64 to 95, in
  // 32 transfers. S5 is 64 + 5 = 69 and holds 0x1045.
  ASSERT_TRUE(CM_TEST_FOR_FREEZE());
  core->transfers.clear();
  EXPECT_EQ(CM_READ_CORE_REGISTER(69), 0x1045u);
  EXPECT_EQ(core->transfers.size(), 32u);
  EXPECT_EQ(transfers_of(64), 1);
  EXPECT_EQ(transfers_of(95), 1);
  EXPECT_TRUE(cache(64).valid);
  EXPECT_TRUE(cache(95).valid);
  // The shared read value must be that of the register asked for, not that of the last one
  // transferred, 95, which holds 0x105F.
  EXPECT_EQ(dap_read_value(), 0x1045u);

  // The bank is cached by now, so S6 must come back without touching the core.
  core->transfers.clear();
  EXPECT_EQ(CM_READ_CORE_REGISTER(70), 0x1046u);
  EXPECT_TRUE(core->transfers.empty());
}

TEST_F(CmRegistersTest, PcGoesThroughRegisterFifteen) {
  connect_halted(true);
  ASSERT_TRUE(CM_TEST_FOR_FREEZE());
  EXPECT_EQ(CM_read_pc(), 0x100Fu);
  EXPECT_EQ(current_pc(), 0x100Fu);
  // CM_write_pc takes its value from the shared current PC, so that is set first. The value stops
  // in the cache as a dirty entry 15 until a restore sends it.
  set_current_pc(0x08000400);
  CM_write_pc();
  EXPECT_EQ(cache(15).value, 0x08000400u);
  EXPECT_TRUE(cache(15).dirty);
}

TEST_F(CmRegistersTest, DirectTransfersWaitForRegisterReady) {
  struct Case {
    const char* what;
    bool halted;
    int transfer_accesses;
    bool ready;
  };
  // transfer_accesses sets how long the fake takes over a transfer. Four accesses must be bridged
  // by polling, 1000 outlast the polling, and a running core never gets ready whatever the count.
  const Case cases[] = {
      {"done at once", true, 0, true},
      {"done before DHCSR is read", true, 1, true},
      {"slow core: done after a few polls", true, 4, true},
      {"never done", true, 1000, false},
      {"running core", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connect_halted(true);
    core->halted = c.halted;
    core->transfer_accesses = c.transfer_accesses;
    // A leftover in the data register, so that a read which does not wait for the transfer cannot
    // return the expected 0x1021 by chance.
    core->dcrdr = 0xDEADBEEF;
    CapturingLogSink log;
    const std::uint32_t value = CM_READ_CORE_REGISTER(33);
    EXPECT_EQ(memory_error_flag(), !c.ready);
    EXPECT_EQ(lines_with(log, "S_REGRDY"), c.ready ? 0 : 1);
    if (c.ready) {
      EXPECT_EQ(value, 0x1021u);
    }

    // The flag stays set after a failed read. Clearing it makes the write prove its own failure.
    set_memory_error_flag(false);
    CM_WRITE_CORE_REGISTER(34, 0x5A5A);
    EXPECT_EQ(memory_error_flag(), !c.ready);
    if (c.ready) {
      EXPECT_EQ(core->registers[34], 0x5A5Au);
    }
  }
}

TEST_F(CmRegistersTest, SaveKeepsNothingWhenTheCoreFallsBehind) {
  struct Case {
    const char* what;
    bool halted;
    int transfer_accesses;
    bool cached;
    int slow_register;
  };
  // The block save does not poll, so a register has the time of one DHCSR access to finish: 1
  // keeps pace and 2 is too late. A slow register 9 alone must discard the whole save, registers 0
  // and 20 included. A slow_register of -1 matches no register.
  const Case cases[] = {
      {"keeps pace", true, 1, true, -1},
      {"falls behind", true, 2, false, -1},
      {"falls behind with one register only", true, 1, false, 9},
      {"running core", false, 0, false, -1},
  };
  for (bool swd : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (swd ? " SWD" : " JTAG"));
      connect_halted(swd);
      core->halted = c.halted;
      core->transfer_accesses = c.transfer_accesses;
      // DHCSR is read between each DCRSR write and its DCRDR read.
      core->slow_register = c.slow_register;
      core->slow_register_accesses = 2;
      CM_SAVE_ALL_CORE_REGISTERS();
      EXPECT_EQ(cache(0).valid, c.cached);
      EXPECT_EQ(cache(20).valid, c.cached);
      EXPECT_EQ(memory_error_flag(), !c.cached);
      if (c.cached) {
        EXPECT_EQ(cache(20).value, 0x1014u);
      }
    }
  }
}

}  // namespace
}  // namespace kv::testing
