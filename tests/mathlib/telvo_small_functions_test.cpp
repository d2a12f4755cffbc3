// Hysteresis, sign and index of the minimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "telvo_hyst.h"
#include "telvo_sign.h"
#include "telvo_vmin.h"

namespace {

// Pins the memory layout of the hysteresis parameter structs at compile time, then checks three
// small functions in their F16, F32 and float forms. The hysteresis test feeds input sequences
// through structs that carry the state from one call to the next, so the order of the inputs
// matters there. The sign and minimum tests are independent calls aimed at extremes, ties, zeros
// and NaN.
static_assert(offsetof(TELVO_HystParams_F32, lowerThreshold) == 4);
static_assert(offsetof(TELVO_HystParams_F32, highValue) == 8);
static_assert(offsetof(TELVO_HystParams_F32, lowValue) == 12);
static_assert(offsetof(TELVO_HystParams_F32, state) == 16);
static_assert(offsetof(TELVO_HystParams_F16, state) == 8);
static_assert(offsetof(TELVO_HystParams_FLT, state) == 16);

TEST(Hyst, HoldsBetweenTheThresholdsAndTheUpperTestWins) {
  struct Case {
    int upper, lower, start;
    std::vector<int> inputs, outputs;
  } cases[] = {
      {10, -10, 7, {0, 10, 5, -10, 0, 11, -11}, {7, 1, 1, -1, -1, 1, -1}},
      // Overlapping thresholds: an input at or above upper and at or below lower gives high.
      {-5, 5, 0, {0, 6, -6, 5, -5}, {1, 1, -1, 1, 1}},
  };
  for (const auto& c : cases) {
    // The same small integers drive all three formats: scaled by 65536 for F32, raw for F16, and
    // exact as floats. The first case starts at 7, which is neither output value, so a held state
    // can be told from a fresh decision.
    TELVO_HystParams_F32 h32{c.upper * 65536, c.lower * 65536, 65536, -65536, c.start * 65536};
    TELVO_HystParams_F16 h16{static_cast<int16_t>(c.upper), static_cast<int16_t>(c.lower), 1, -1,
                             static_cast<int16_t>(c.start)};
    TELVO_HystParams_FLT hf{float(c.upper), float(c.lower), 1.0f, -1.0f, float(c.start)};
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      EXPECT_EQ(TELVO_Hyst_F32(c.inputs[i] * 65536, &h32), c.outputs[i] * 65536) << i;
      EXPECT_EQ(TELVO_Hyst_F16(static_cast<int16_t>(c.inputs[i]), &h16), c.outputs[i]) << i;
      EXPECT_EQ(TELVO_Hyst_FLT(float(c.inputs[i]), &hf), float(c.outputs[i])) << i;
      EXPECT_EQ(hf.state, float(c.outputs[i]));
    }
  }
  TELVO_HystParams_FLT keep{1.0f, -1.0f, 5.0f, -5.0f, 3.0f};
  // NaN compares false with both thresholds, so the stored 3.0 must come back, not 5.0 or -5.0.
  EXPECT_EQ(TELVO_Hyst_FLT(std::numeric_limits<float>::quiet_NaN(), &keep), 3.0f);
}

TEST(Sign, ExtremesZeroAndFloatSpecials) {
  EXPECT_EQ(TELVO_Sign_F16(INT16_MIN), INT16_MIN);
  EXPECT_EQ(TELVO_Sign_F16(-1), INT16_MIN);
  EXPECT_EQ(TELVO_Sign_F16(0), 0);
  // +1.0 has no fixed-point code, so a positive input gives the largest value, while a negative
  // one reaches -1.0 exactly.
  EXPECT_EQ(TELVO_Sign_F16(1), INT16_MAX);
  EXPECT_EQ(TELVO_Sign_F32(-1), INT32_MIN);
  EXPECT_EQ(TELVO_Sign_F32(0), 0);
  EXPECT_EQ(TELVO_Sign_F32(INT32_MAX), INT32_MAX);
  EXPECT_EQ(TELVO_Sign_FLT(-1e-30f), -1.0f);
  EXPECT_EQ(TELVO_Sign_FLT(3.0f), 1.0f);
  // -0.0f compares equal to 0.0f, so the sign bit has to be tested separately from the value.
  EXPECT_TRUE(std::signbit(TELVO_Sign_FLT(-0.0f)));
  EXPECT_EQ(TELVO_Sign_FLT(-0.0f), 0.0f);
  EXPECT_FALSE(std::signbit(TELVO_Sign_FLT(0.0f)));
  EXPECT_TRUE(std::isnan(TELVO_Sign_FLT(std::numeric_limits<float>::quiet_NaN())));
}

TEST(VMin, LaterIndexOnTiesAndZeroForShortArrays) {
  const int16_t a16[] = {3, 1, 1, 2};
  EXPECT_EQ(TELVO_VMin_F16(a16, 4), 2);
  EXPECT_EQ(TELVO_VMin_F16(a16, 1), 0);
  EXPECT_EQ(TELVO_VMin_F16(a16, 0), 0);
  const int32_t a32[] = {INT32_MAX, INT32_MIN, 0, INT32_MIN, 5};
  // INT32_MIN stands at indices 1 and 3: five entries give 3, while a length of 2 cuts off the
  // second one and gives 1.
  EXPECT_EQ(TELVO_VMin_F32(a32, 5), 3u);
  EXPECT_EQ(TELVO_VMin_F32(a32, 2), 1u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float af[] = {2.0f, nan, -1.0f, nan, -1.0f, 0.5f};
  EXPECT_EQ(TELVO_VMin_FLT(af, 6), 4u);
  EXPECT_EQ(TELVO_VMin_FLT(af, 2), 0u);
  // A NaN in the first place is not the minimum of the numbers after it.
  const float leading[] = {nan, nan, 3.0f, 4.0f, 1.0f};
  EXPECT_EQ(TELVO_VMin_FLT(leading, 5), 4u);
  // With nothing but NaN in range there is no minimum to find, and the index stays 0.
  EXPECT_EQ(TELVO_VMin_FLT(leading, 2), 0u);
}

}  // namespace
