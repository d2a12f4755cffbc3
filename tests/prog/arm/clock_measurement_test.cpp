// The target clock measured on emulated cores that keep pace with the fake
// clock: the timing code really runs (Unicorn), the host-timed method samples
// it against the time base, the probe-timed one asks the emulated probe for a
// timed read pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "backend_target.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/prog/arm/clock_measurement.h"
#include "kv/prog/arm/debug_entry.h"
#include "kv/prog/arm/target_operations.h"
#include "pirrel_probe.h"

namespace {

using kvemu::cortex_m::CoreType;

constexpr std::uint32_t kDwtControl = 0xE0001000;
constexpr std::uint32_t kDwtCycleCounter = 0xE0001004;

class ClockMeasurementTest : public ::testing::Test {
 protected:
  // Plugged, clocked at `mhz`, halted in debug.
  void start(CoreType type, double mhz, double cycles_per_instruction) {
    kv::testing::BackendTargetConfig config;
    config.type = type;
    config.megahertz = mhz;
    config.cycles_per_instruction = cycles_per_instruction;
    ASSERT_NO_FATAL_FAILURE(target.plug(config));
    ASSERT_TRUE(kv::prog::force_background_mode_on_core());
    kv::prog::mark_clock_measurement_stale();
  }

  kv::testing::BackendTarget target;
};

struct ClockCase {
  const char* name;
  CoreType type;
  double cycles_per_instruction;  // ARMv6-M: the loop's add, store and branch take 5 cycles
};

void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.name; }

class HostTimedClockTest : public ClockMeasurementTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(HostTimedClockTest, ReportsTheCoreClockWithinOnePercent) {
  const ClockCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(c.type, 48.0, c.cycles_per_instruction));
  std::int32_t frequency = 0;
  ASSERT_TRUE(kv::prog::measure_clock_host_timed(frequency));
  EXPECT_NEAR(frequency, 48'000'000, 480'000);
  EXPECT_EQ(target.core->state(), kvemu::cortex_m::RunState::halted) << "halted afterwards";
}

INSTANTIATE_TEST_SUITE_P(Cores, HostTimedClockTest,
                         ::testing::Values(ClockCase{"m4", CoreType::m4, 40.0},
                                           ClockCase{"m0plus", CoreType::m0plus, 5.0 / 3.0}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ClockMeasurementTest, ProbeTimedMethodReportsTheCoreClockWithinOnePercent) {
  ASSERT_NO_FATAL_FAILURE(start(CoreType::m4, 48.0, 20.0));
  kv::arm::arm_write_core_register(0, 0x20009000);
  std::int32_t frequency = 0;
  ASSERT_TRUE(kv::prog::measure_clock_probe_timed(frequency));
  EXPECT_NEAR(frequency, 48'000'000, 480'000);
  EXPECT_EQ(target.peek_word(0x20009000), 0xBF00BF00u) << "the NOP loop is in RAM";
}

// A USB probe driven through the probe-firmware library times the count
// itself: the two timed read pairs go through the library to the emulated
// M4, and the clock is the count of the 2-unit window less that of the
// 1-unit window, per unit of 1 ms.
TEST_F(ClockMeasurementTest, ThroughTheProbeFirmwareLibraryTheProbeTimesTheCount) {
  kv::testing::BackendTargetConfig config;
  config.megahertz = 48.0;
  config.cycles_per_instruction = 20.0;
  config.protocol = kv::arm::kDapProtocolJtag;  // the library passes no SWD packets
  ASSERT_NO_FATAL_FAILURE(target.plug(config));
  kv::testing::PirrelProbe pirrel(target);
  ASSERT_TRUE(pirrel.open());
  ASSERT_TRUE(kv::prog::force_background_mode_on_core());
  kv::prog::mark_clock_measurement_stale();
  kv::arm::arm_write_core_register(0, 0x20009000);
  const int exchanges_before = pirrel.exchanges();

  std::int32_t frequency = 0;
  ASSERT_TRUE(kv::prog::measure_target_clock(frequency));

  EXPECT_GT(pirrel.exchanges(), exchanges_before);
  ASSERT_EQ(pirrel.timed_read_pairs().size(), 2u) << "one 1-unit and one 2-unit window";
  const auto count = [](const kv::testing::PirrelProbe::WordPair& p) {
    return std::int64_t{p.second - p.first};
  };
  const auto& pairs = pirrel.timed_read_pairs();
  EXPECT_EQ(frequency, (count(pairs[1]) - count(pairs[0])) * 1000);
  EXPECT_NEAR(frequency, 48'000'000, 480'000);
  EXPECT_EQ(target.peek_word(0x20009000), 0xBF00BF00u) << "the NOP loop ran";
  EXPECT_EQ(target.core->state(), kvemu::cortex_m::RunState::halted) << "halted afterwards";
}

// The probe-timed method needs more than 4 MHz.
TEST_F(ClockMeasurementTest, ProbeTimedMethodFailsAtFourMegahertzAndBelow) {
  ASSERT_NO_FATAL_FAILURE(start(CoreType::m4, 3.5, 20.0));
  kv::arm::arm_write_core_register(0, 0x20009000);
  std::int32_t frequency = 0;
  EXPECT_FALSE(kv::prog::measure_clock_probe_timed(frequency));
}

// A core that counts nothing gives no clock, not 0 Hz as a success.
TEST_F(ClockMeasurementTest, ACounterThatDoesNotMoveFailsTheMeasurement) {
  ASSERT_NO_FATAL_FAILURE(start(CoreType::m4, 0.0, 1.0));
  std::int32_t frequency = 12345;
  EXPECT_FALSE(kv::prog::measure_clock_host_timed(frequency));
  EXPECT_EQ(frequency, 0);
}

// Calibration costs six 100 ms windows of host time once; a keyword read
// (mark_clock_measurement_stale) makes the next measurement calibrate again.
TEST_F(ClockMeasurementTest, CalibratesOnceUntilTheNextKeywordRead) {
  ASSERT_NO_FATAL_FAILURE(start(CoreType::m4, 24.0, 20.0));
  const auto measured_for = [&] {
    const std::int64_t before = target.stack.clock().now();
    std::int32_t frequency = 0;
    EXPECT_TRUE(kv::prog::measure_clock_host_timed(frequency));
    EXPECT_NEAR(frequency, 24'000'000, 240'000);
    return target.stack.clock().now() - before;
  };
  EXPECT_GE(measured_for(), 600'000);
  EXPECT_LT(measured_for(), 100'000);
  kv::prog::mark_clock_measurement_stale();
  EXPECT_GE(measured_for(), 600'000);
}

// The counter is set ever closer below 2^32 until it wraps between the two reads.
TEST_F(ClockMeasurementTest, CountAcrossACounterWrapIsNegative) {
  ASSERT_NO_FATAL_FAILURE(start(CoreType::m4, 1.0, 1.0));
  kv::arm::arm_write_data_long(kDwtControl, 0x40000001);
  kv::arm::arm_resume();
  const auto count_from = [](std::uint32_t start) {
    kv::arm::arm_write_data_long(kDwtCycleCounter, start);
    std::int64_t difference = 0;
    EXPECT_TRUE(
        kv::prog::CM_count_cycles_between_reads(static_cast<std::int32_t>(kDwtCycleCounter), difference));
    return difference;
  };
  const std::int64_t advance = count_from(0x10000);
  ASSERT_GT(advance, 0);
  bool wrapped = false;
  for (std::uint32_t below = 1; below < 4096 && !wrapped; ++below) {
    const std::int64_t difference = count_from(0u - below);
    if (difference >= 0) continue;
    wrapped = true;
    EXPECT_EQ(difference + (std::int64_t{1} << 32), advance);
  }
  EXPECT_TRUE(wrapped);
}

// Only Cortex-M cores have the counts; other cores see no probe traffic.
TEST_F(ClockMeasurementTest, OtherCoreTypesCountNothing) {
  ASSERT_NO_FATAL_FAILURE(start(CoreType::m4, 48.0, 1.0));
  for (const auto type : {kv::arm::cortex_A, kv::arm::cortex_A53, kv::arm::corvu2}) {
    SCOPED_TRACE(static_cast<int>(type));
    kv::arm::current_core_settings().core_type = type;
    const std::size_t requests = target.stack.request_count();
    std::int64_t difference = 7;
    EXPECT_FALSE(kv::prog::measure_cycle_counter(static_cast<std::int32_t>(kDwtCycleCounter), difference));
    std::uint32_t first = 11;
    std::int32_t second = 22;
    kv::prog::probe_measure_cycles(kDwtCycleCounter, 1, first, second);
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 22);
    EXPECT_EQ(target.stack.request_count(), requests);
  }
}

}  // namespace
