// A clocked core keeps pace with its clock: between two debugger accesses it
// executes the cycles that the elapsed time (and one access) gives at its
// frequency, and the DWT cycle counter counts cycles, not instructions.
#include <gtest/gtest.h>

#include <cstdint>

#include "core_fixture.h"

namespace kvemu::cortex_m::testing {
namespace {

constexpr std::uint32_t kDwtControl = 0xE0001000, kDwtCycleCounter = 0xE0001004;

class ClockedCoreTest : public CoreTest {
 protected:
  static CoreConfig clocked(std::int64_t* now, double* megahertz, double least_cycles_per_run,
                            double least_cycles_per_read) {
    CoreConfig config = manual_config();
    ClockedExecution clock;
    clock.now_microseconds = [now] { return *now; };
    clock.megahertz = [megahertz] { return *megahertz; };
    clock.cycles_per_instruction = 4.0;
    clock.access_microseconds = 0.0;
    clock.least_cycles_per_run = least_cycles_per_run;
    clock.least_cycles_per_read = least_cycles_per_read;
    config.clocked = clock;
    return config;
  }
  explicit ClockedCoreTest(double least_cycles_per_run = 0, double least_cycles_per_read = 0)
      : CoreTest(clocked(&now_, &megahertz_, least_cycles_per_run, least_cycles_per_read)) {}

  std::int64_t now_ = 0;
  double megahertz_ = 8.0;
};

TEST_F(ClockedCoreTest, RunsTheCyclesOfTheElapsedTimeAtItsFrequency) {
  ASSERT_NO_FATAL_FAILURE(start({kAddsR0One, kBranchBackOne}));
  debugger_.write(kDemcr, 1u << 24);
  debugger_.write(kDwtControl, 1);
  debugger_.resume();
  const std::uint64_t before = core_.counters().instructions;

  now_ += 1000;  // 1 ms at 8 MHz: 8000 cycles, 2000 instructions of 4 cycles
  const std::uint32_t cycles = debugger_.read(kDwtCycleCounter);

  EXPECT_EQ(core_.counters().instructions - before, 2000u);
  EXPECT_EQ(cycles, 8000u);
  megahertz_ = 2.0;  // a trimmed oscillator ran slower
  now_ += 1000;
  EXPECT_EQ(debugger_.read(kDwtCycleCounter) - cycles, 2000u);
}

TEST_F(ClockedCoreTest, AHaltedCoreSavesNoCyclesForLater) {
  ASSERT_NO_FATAL_FAILURE(start({kAddsR0One, kBranchBackOne}));
  now_ += 5000;
  debugger_.read(kDwtCycleCounter);
  debugger_.resume();
  const std::uint64_t before = core_.counters().instructions;
  debugger_.read(kDwtCycleCounter);
  EXPECT_EQ(core_.counters().instructions, before) << "no time passed since the resume";
}

class SlicedClockTest : public ClockedCoreTest {
 protected:
  SlicedClockTest() : ClockedCoreTest(64, 32) {}
};

// Accesses may leave the core behind by less than a slice; the first read
// after writes sees it as far as its clock.
TEST_F(SlicedClockTest, CyclesAreSavedUpUntilASliceIsDueTheFirstReadAfterWritesRunsThemAllNoneAreLost) {
  ASSERT_NO_FATAL_FAILURE(start({kAddsR0One, kBranchBackOne}));
  debugger_.resume();
  const std::uint64_t before = core_.counters().instructions;
  struct Step {
    std::int64_t microseconds;
    bool read;
    std::uint64_t executed;  // in all since the resume
  };
  // 8 cycles a microsecond, 4 an instruction; slices of at least 64 cycles at writes, 32 at reads.
  for (const Step step : {Step{4, false, 0}, Step{3, false, 0}, Step{1, false, 16}, Step{2, false, 16},
                          Step{1, true, 22}, Step{1, true, 22}, Step{2, true, 22}, Step{1, true, 30},
                          Step{20, false, 70}}) {
    now_ += step.microseconds;
    if (step.read) {
      debugger_.read(0x20000000);
    } else {
      debugger_.write(0x20000000, 0);
    }
    EXPECT_EQ(core_.counters().instructions - before, step.executed)
        << (step.read ? "a read " : "a write ") << step.microseconds << " us later";
  }
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
