// Scalar clamps: two limits, lower limit, upper limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "telvo_limit.h"

namespace {

// Checks the clamps with two limits, a lower limit alone and an upper limit alone. One table of
// small integers drives all three formats, each scaling the values its own way, so a rule seen in
// one format must hold in the others. Full-range limits and float NaN and infinity are tested
// apart.
static_assert(offsetof(TELVO_LimitParams_F32, upperLimit) == 4);
static_assert(offsetof(TELVO_LimitParams_F16, upperLimit) == 2);
static_assert(offsetof(TELVO_LimitParams_FLT, upperLimit) == 4);
static_assert(sizeof(TELVO_LowerLimitParams_F16) == 2 && sizeof(TELVO_UpperLimitParams_F32) == 4);

// One table for every format: the values scale to each one.
struct Row {
  int lower, upper, x, limit, lowerOnly, upperOnly;
};
// With limits 5 and 3, x = 2 passes the upper test and is then raised to 5, while 4 and 6 stop at
// 3 and are not raised afterwards. Applying the lower bound last, as the recurrent controllers do,
// would give 5 in all three rows.
constexpr Row kRows[] = {
    {-100, 100, 0, 0, 0, 0},
    {-100, 100, 100, 100, 100, 100},  // on the upper limit: x itself
    {-100, 100, 101, 100, 101, 100},
    {-100, 100, -100, -100, -100, -100},
    {-100, 100, -101, -100, -100, -101},
    // lowerLimit 5 > upperLimit 3: the upper test comes first.
    {5, 3, 2, 5, 5, 2},
    {5, 3, 4, 3, 5, 3},
    {5, 3, 6, 3, 6, 3},
};

TEST(Limit, ClampTableInEveryFormatIncludingInvertedLimits) {
  for (const auto& r : kRows) {
    // Scaling by 65536 moves the values into the upper half of the word, so a clamp that looked
    // only at the low 16 bits would fail.
    TELVO_LimitParams_F32 l32{r.lower * 65536, r.upper * 65536};
    TELVO_LowerLimitParams_F32 lo32{r.lower * 65536};
    TELVO_UpperLimitParams_F32 up32{r.upper * 65536};
    EXPECT_EQ(TELVO_Limit_F32(r.x * 65536, &l32), r.limit * 65536) << r.x;
    EXPECT_EQ(TELVO_LowerLimit_F32(r.x * 65536, &lo32), r.lowerOnly * 65536);
    EXPECT_EQ(TELVO_UpperLimit_F32(r.x * 65536, &up32), r.upperOnly * 65536);
    TELVO_LimitParams_F16 l16{static_cast<int16_t>(r.lower), static_cast<int16_t>(r.upper)};
    TELVO_LowerLimitParams_F16 lo16{static_cast<int16_t>(r.lower)};
    TELVO_UpperLimitParams_F16 up16{static_cast<int16_t>(r.upper)};
    EXPECT_EQ(TELVO_Limit_F16(static_cast<int16_t>(r.x), &l16), r.limit);
    EXPECT_EQ(TELVO_LowerLimit_F16(static_cast<int16_t>(r.x), &lo16), r.lowerOnly);
    EXPECT_EQ(TELVO_UpperLimit_F16(static_cast<int16_t>(r.x), &up16), r.upperOnly);
    // Halves of small integers are exact in float, so exact comparison works here.
    TELVO_LimitParams_FLT lf{r.lower * 0.5f, r.upper * 0.5f};
    TELVO_LowerLimitParams_FLT lof{r.lower * 0.5f};
    TELVO_UpperLimitParams_FLT upf{r.upper * 0.5f};
    EXPECT_EQ(TELVO_Limit_FLT(r.x * 0.5f, &lf), r.limit * 0.5f);
    EXPECT_EQ(TELVO_LowerLimit_FLT(r.x * 0.5f, &lof), r.lowerOnly * 0.5f);
    EXPECT_EQ(TELVO_UpperLimit_FLT(r.x * 0.5f, &upf), r.upperOnly * 0.5f);
  }
  // With the widest limits both extremes must pass unchanged; a comparison done by subtraction
  // would overflow here.
  TELVO_LimitParams_F32 full{INT32_MIN, INT32_MAX};
  EXPECT_EQ(TELVO_Limit_F32(INT32_MIN, &full), INT32_MIN);
  EXPECT_EQ(TELVO_Limit_F32(INT32_MAX, &full), INT32_MAX);
}

TEST(Limit, FloatNaNGivesTheLowerLimitOrPassesTheUpperOne) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TELVO_LimitParams_FLT both{-1.0f, 1.0f};
  TELVO_LowerLimitParams_FLT lower{-1.0f};
  TELVO_UpperLimitParams_FLT upper{1.0f};
  // Comparisons with NaN are false, so the result depends on how each test is written: here NaN
  // ends on the lower limit, whereas TELVO_ControllerPIrAW_FLT turns it into the upper one. The
  // upper limit alone lets NaN through, which needs isnan because NaN never equals itself.
  EXPECT_EQ(TELVO_Limit_FLT(nan, &both), -1.0f);
  EXPECT_EQ(TELVO_LowerLimit_FLT(nan, &lower), -1.0f);
  EXPECT_TRUE(std::isnan(TELVO_UpperLimit_FLT(nan, &upper)));
  EXPECT_EQ(TELVO_Limit_FLT(std::numeric_limits<float>::infinity(), &both), 1.0f);
}

}  // namespace
