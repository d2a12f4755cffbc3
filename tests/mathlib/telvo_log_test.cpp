// Base-10 logarithm of one value and of an array: the documented values, the
// octave split, and the array form converting every element, the elements
// after the last block of eight too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "telvo_accuracy.h"
#include "telvo_log.h"

namespace {

float log10f_lib(float x) { return TELVO_Log10_FLT(x, &flttelvoLog10Coef); }

TEST(TelvoLog10, DocumentedValues) {
  EXPECT_EQ(log10f_lib(1.0f), 0.0f);  // u = 0, e = 0
  EXPECT_NEAR(log10f_lib(10.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(log10f_lib(2.0f), 0.30102920532226562f + 7.9034151e-07f, 1e-7f);
  EXPECT_EQ(log10f_lib(-100.0f), log10f_lib(100.0f));  // the magnitude's logarithm
  EXPECT_NEAR(log10f_lib(0.0f), -38.23f, 0.01f);       // exponent -127
  EXPECT_TRUE(std::isfinite(log10f_lib(std::numeric_limits<float>::infinity())));
}

// The mantissas from 0x327526 on move into the lower octave (f in [0.697, 1)),
// those below stay in the upper one (f in [1, 1.394)): on both sides of the
// split the polynomial runs inside its range and stays within 1.2e-5.
TEST(TelvoLog10, BothSidesOfTheOctaveSplit) {
  for (uint32_t exponent : {0x3F800000u, 0x41200000u, 0x2E800000u}) {
    for (uint32_t mantissa : {0x327524u, 0x327525u, 0x327526u, 0x327527u}) {
      float x = accuracy::bits_float(exponent | mantissa);
      EXPECT_NEAR(log10f_lib(x), std::log10(x), 1.2e-5) << std::hex << (exponent | mantissa);
    }
  }
}

// Counts below, at and after whole blocks of eight: each counted element becomes its logarithm, bit
// for bit, and nothing past the count is written. A fixture for the guard.
class TelvoVLog10 : public testing::TestWithParam<uint32_t> {
 protected:
  static constexpr float kGuard = -12345.0f;
  std::vector<float> values(uint32_t count) {
    std::vector<float> v(count + 4, kGuard);
    for (uint32_t i = 0; i < count; ++i)
      v[i] = 0.37f * static_cast<float>(i * i + 1) + 1e-3f * static_cast<float>(i);
    return v;
  }
};

TEST_P(TelvoVLog10, ConvertsEveryCountedElementIncludingTheTail) {
  uint32_t count = GetParam();
  std::vector<float> data = values(count), original = data;
  TELVO_VLog10_FLT(data.data(), count, &flttelvoVLog10Coef);
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(data[i], log10f_lib(original[i])) << "element " << i;
  for (uint32_t i = count; i < data.size(); ++i) ASSERT_EQ(data[i], kGuard) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Counts, TelvoVLog10,
                         testing::Values(0u, 1u, 3u, 7u, 8u, 9u, 12u, 15u, 16u, 17u, 24u, 31u, 40u));

}  // namespace
