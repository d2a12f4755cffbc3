// The clock-trim search against the emulated oscillator: the emulated M4's
// clock follows the oscillator's trim registers, and every step of the
// search is a real clock measurement on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "backend_target.h"
#include "kv/prog/arm/clock_measurement.h"
#include "kv/prog/arm/clock_trim.h"
#include "kv/prog/arm/debug_entry.h"

namespace {

constexpr std::uint32_t kTrim = 0x40048000;
constexpr std::uint32_t kFineTrim = 0x40048001;
constexpr std::int32_t kTarget = 48'000'000;

struct TrimCase {
  const char* name;
  std::function<double(std::uint16_t)> curve;  // MHz by 9-bit trim, falling as it rises
  std::uint8_t start_trim;
  std::uint8_t start_fine;
  bool found;
};
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class ClockTrimTest : public ::testing::TestWithParam<TrimCase> {
 protected:
  void start(const TrimCase& c) {
    kvemu::arm::OscillatorConfig oscillator;
    oscillator.trim_address = kTrim;
    oscillator.fine_trim_address = kFineTrim;
    oscillator.trim = c.start_trim;
    oscillator.fine_trim = c.start_fine;
    oscillator.curve = c.curve;
    kv::testing::BackendTargetConfig config;
    config.oscillator = oscillator;
    config.cycles_per_instruction = 40.0;
    ASSERT_NO_FATAL_FAILURE(target.plug(config));
    ASSERT_TRUE(kv::prog::force_background_mode_on_core());
    kv::prog::mark_clock_measurement_stale();
  }

  kv::testing::BackendTarget target;
};

TEST_P(ClockTrimTest, BringsTheOscillatorWithinTwoPercentOrFails) {
  const TrimCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start(c));
  std::uint16_t result = 0;

  const bool found = kv::prog::measure_trim(kTrim, kFineTrim, 0x01, kTarget, result);

  ASSERT_EQ(found, c.found);
  if (!found) return;
  EXPECT_NEAR(target.oscillator->megahertz(), 48.0, 48.0 * 0.02);
  EXPECT_EQ(target.oscillator->trim9(), result) << "the result is left in the registers";
  // The closest trim the measurement can tell apart, not merely one inside the band.
  EXPECT_LT(std::abs(c.curve(result) * 1e6 - kTarget), kTarget * 0.005);
  EXPECT_EQ(target.stack.output_lines_with(" Frequency ~ "), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, ClockTrimTest,
    ::testing::Values(
        TrimCase{"linear_near_start", [](std::uint16_t t) { return 60.0 - t * 0.05; }, 0x7A, 0, true},
        TrimCase{"steep_far_from_start", [](std::uint16_t t) { return 90.0 - t * 0.15; }, 0x20, 1, true},
        // A register that reads 0xFF with the fine bit set restarts the search at 128.
        TrimCase{"restart_from_the_middle", [](std::uint16_t t) { return 60.0 - t * 0.05; }, 0xFF, 1, true},
        TrimCase{"flat", [](std::uint16_t) { return 30.0; }, 0x80, 0, false},
        TrimCase{"out_of_reach", [](std::uint16_t t) { return 100.0 - t * 0.01; }, 0x80, 0, false}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(ClockTrimInputTest, ATargetOfZeroOrLessFailsAtOnce) {
  for (const std::int32_t target_hz : {0, -1}) {
    int measurements = 0;
    std::uint16_t result = 0;
    EXPECT_FALSE(kv::prog::measure_trim(kTrim, kFineTrim, 1, target_hz, result, [&](std::int32_t&) {
      ++measurements;
      return true;
    }));
    EXPECT_EQ(measurements, 0);
  }
}

}  // namespace
