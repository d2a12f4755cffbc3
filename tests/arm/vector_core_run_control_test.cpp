// Vector core run control against the emulated accelerator: the halted test
// and the register save it triggers, the write-back before run and step, the
// halt request with the kept words, and the waits.
#include <algorithm>
#include <vector>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/vector_core.h"
#include "kv/probe/probe_protocol.h"
#include "vector_core_fixture.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

constexpr std::uint16_t kStatus = 3;
constexpr std::uint16_t kHalt = 17;
constexpr std::uint16_t kRun = 18;
constexpr std::uint16_t kStep = 20;
constexpr std::uint16_t kMemoryRead = 66;
// This is the move into a scalar with the register field left at zero; scalars_written_since_mark
// compares against it after masking that field out.
constexpr std::uint64_t kDataToScalar = 0x8000002D00000000;

class VectorRunControlTest : public VectorCoreTest {
 protected:
  void SetUp() override {
    connect();
    // Every register gets a value derived from its own number, so a save or restore that mixes up
    // registers cannot pass.
    for (unsigned n = 1; n < 32; ++n) core().scalar[n] = 0x100 + n;
    core().flag = true;
    core().pc = 0x40;
    for (unsigned c = 0; c < 96; ++c) core().elements[0][c] = static_cast<std::uint16_t>(0x3000 + c);
    // Each of the two cores has a pair of words here. Vector core 1 finds its register 41 at
    // 0x180004 and its register 40 at 0x18000C, the second word of each pair.
    model().memory().set_word(0x180000, 0x41410000);
    model().memory().set_word(0x180004, 0x41410001);
    model().memory().set_word(0x180008, 0x40400000);
    model().memory().set_word(0x18000C, 0x40400001);
  }
  std::uint32_t read(std::uint32_t number) {
    std::uint32_t value = 0;
    EXPECT_TRUE(CORVU_read_register(number, value)) << number;
    return value;
  }
  // Scalar registers the debug commands wrote, in order.
  std::vector<std::uint32_t> scalars_written_since_mark() const {
    std::vector<std::uint32_t> written;
    for (std::uint64_t c : commands_since_mark())
      if ((c & 0x800FFFFFFFFFFFFF) == kDataToScalar)
        written.push_back(static_cast<std::uint32_t>(c >> 52) & 0x1F);
    return written;
  }
};

// The first halted test fills the cache once; later tests and reads must be answered from it.
// Entries marked dirty are those the debugger's own commands overwrite, so they have to be written
// back even when the user changes nothing.
TEST_F(VectorRunControlTest, TheFirstHaltedTestSavesScalarsAndVectorZeroOfTheDevicesCus) {
  core().halted = true;
  ASSERT_TRUE(CORVU_TEST_FOR_FREEZE());
  EXPECT_EQ(current_core_runtime().processor_state, Halted);
  const core_state_registers_type& cache = core_registers(1);
  for (unsigned n = 1; n < 32; ++n) {
    EXPECT_TRUE(cache.core[n].valid) << n;
    EXPECT_EQ(cache.core[n].value, 0x100u + n) << n;
    // Scalar 1 is dirty from the start because other registers are moved through it.
    EXPECT_EQ(cache.core[n].dirty, n == 1) << n;
  }
  EXPECT_EQ(cache.core[32].value, 1u);
  EXPECT_EQ(cache.core[33].value, 0x40u);
  EXPECT_FALSE(cache.core[0].valid);
  // Vector 0 is borrowed in the same way, which makes all 64 of its elements dirty. CU c is
  // physical CU 16 + c, so the first saved value is 0x3010.
  for (unsigned c = 0; c < 64; ++c) {
    EXPECT_TRUE(cache.vector[1000 + c].valid && cache.vector[1000 + c].dirty) << c;
    EXPECT_EQ(cache.vector[1000 + c].value, 0x3000u + 16 + c) << c;
  }
  EXPECT_FALSE(cache.vector[1064].valid) << "the device has 64 CUs";
  EXPECT_EQ(output_lines_with("out of bounds"), 0);

  mark();
  ASSERT_TRUE(CORVU_TEST_FOR_FREEZE());
  EXPECT_TRUE(commands_since_mark().empty()) << "saved already";
  EXPECT_EQ(read(5), 0x105u);
  EXPECT_TRUE(commands_since_mark().empty()) << "served from the cache";
}

// Three kinds of change have to reach the core before it runs: the user's write to scalar 5, the
// user's write to vector 0 and the values that the overflow read displaced. Until the resume they
// exist only in the cache.
TEST_F(VectorRunControlTest, ARunWritesBackChangesAndWhatTheScratchUseTook) {
  core().halted = true;
  ASSERT_TRUE(CORVU_TEST_FOR_FREEZE());
  ASSERT_TRUE(CORVU_write_register(5, 0x555));
  ASSERT_TRUE(CORVU_write_register(1001, 0x4444));
  EXPECT_EQ(read(2603), 0u) << "the overflow read borrows scalar 1 and vector 0";
  flush();
  EXPECT_EQ(core().scalar[5], 0x105u) << "cached until the run";
  EXPECT_NE(core().scalar[1], 0x101u);
  mark();
  arm_resume();
  flush();
  EXPECT_FALSE(core().halted);
  EXPECT_EQ(codes_since_mark().back(), kRun);
  EXPECT_EQ(core().scalar[5], 0x555u);
  EXPECT_EQ(core().scalar[1], 0x101u);
  // Number 1001 is CU 1, physical CU 17, and holds the user's value. Physical CU 19 is CU 3, the
  // one the overflow read of 2603 used, and must have its original value back.
  EXPECT_EQ(core().elements[0][17], 0x4444u);
  EXPECT_EQ(core().elements[0][19], 0x3000u + 19);
  const std::vector<std::uint32_t> written = scalars_written_since_mark();
  ASSERT_FALSE(written.empty());
  // The other write-backs pass through scalar 1, so restoring it any earlier would let them
  // overwrite it again.
  EXPECT_EQ(written.back(), 1u) << "scalar 1 goes back last";
  EXPECT_TRUE(std::find(written.begin(), written.end(), 5u) != written.end());
  // Once the core runs, cached values are stale. Entries left valid would hide the new ones at the
  // next halt.
  EXPECT_FALSE(core_registers(1).core[5].valid || core_registers(1).core[5].dirty);
  EXPECT_FALSE(core_registers(1).vector[1001].valid || core_registers(1).vector[1001].dirty);
  EXPECT_EQ(current_core_runtime().processor_state, Halted) << "the engine sets the state, not the resume";
}

TEST_F(VectorRunControlTest, HaltRequestsAndStepsReadTheKeptWords) {
  mark();
  ASSERT_TRUE(arm_go_to_background());
  std::vector<std::uint16_t> codes = codes_since_mark();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), kHalt);
  // Two words for each of the two cores make four memory reads.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kMemoryRead), 4);
  EXPECT_EQ(read(41), 0x41410001u) << "vector core 1";
  EXPECT_EQ(read(40), 0x40400001u);

  // The changed word proves that a step reads the kept words afresh instead of returning those of
  // the halt request.
  model().memory().set_word(0x18000C, 0x40400002);
  mark();
  arm_single_step();
  codes = codes_since_mark();
  ASSERT_TRUE(std::find(codes.begin(), codes.end(), kStep) != codes.end());
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kMemoryRead), 4);
  EXPECT_EQ(read(40), 0x40400002u);
}

// A core held in reset never reports halted. The wait has to give up after ten status tests and
// let time pass between them, so that a core slow to halt gets a chance.
TEST_F(VectorRunControlTest, AHaltRequestTheCoreDoesNotFollowFailsAfterItsTests) {
  model().hold_in_reset(true);
  EXPECT_FALSE(CORVU_GO_TO_BACKGROUND());
  EXPECT_EQ(current_core_runtime().processor_state, Running);
  const std::int64_t before = sandbox.clock.now();
  mark();
  EXPECT_FALSE(arm_wait_for_freeze());
  const std::vector<std::uint16_t> codes = codes_since_mark();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kStatus), 10);
  EXPECT_GE(sandbox.clock.now() - before, 10'000) << "a millisecond after each test";
  EXPECT_FALSE(CORVU_check_halted_after_vector_catch());
}

TEST_F(VectorRunControlTest, APcReadGoesToTheCoreAndIntoCurrentPc) {
  core().halted = true;
  ASSERT_TRUE(CORVU_TEST_FOR_FREEZE());
  // The save has already cached 0x40 as the PC. Reading 0x44 shows that the PC, unlike the
  // scalars, is fetched from the core each time.
  core().pc = 0x44;
  EXPECT_EQ(read(33), 0x44u);
  EXPECT_EQ(current_pc(), 0x44u);
  set_current_pc(0x80);
  arm_write_pc();
  flush();
  EXPECT_EQ(core().pc, 0x80u);
}

TEST_F(VectorRunControlTest, AHaltedTestOverALostLinkIsNoHalt) {
  core().halted = true;
  // The link fails while the core is in fact halted. A halt reported here would start the register
  // save and fill the cache with meaningless values.
  sink_->answer = [](const std::vector<std::uint8_t>&, std::span<std::uint8_t>) {
    probe::set_HS_ERROR(probe::kHsBad);
  };
  EXPECT_FALSE(arm_test_for_freeze());
  EXPECT_EQ(current_core_runtime().processor_state, NotConnected);
  EXPECT_FALSE(core_registers(1).core[1].valid) << "nothing saved from a dead link";
  probe::set_HS_ERROR(probe::kHsGood);
}

}  // namespace
}  // namespace kv::testing
