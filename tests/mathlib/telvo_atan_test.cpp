// Arc tangent: the documented values bit for bit, and the sign near zero,
// where the first interval's quadratic starts 13546 below the arc tangent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "telvo_accuracy.h"
#include "telvo_atan.h"

namespace {

struct Example {
  const char* what;
  int64_t got;
  int64_t expected;
};

int32_t atan32(int32_t x) { return TELVO_Atan_F32(x, &f32telvoAtanCoef); }
int16_t atan16(int16_t x) { return TELVO_Atan_F16(x, &f16telvoAtanCoef); }

TEST(TelvoAtan, DocumentedValuesBitForBit) {
  const Example table[] = {
      {"Atan_F32(0)", atan32(0), 13546},
      {"Atan_F32(0x7FFFFFFF)", atan32(0x7FFFFFFF), 0x1FFFF29F},
      {"Atan_F32(-1.0)", atan32(INT32_MIN), -0x1FFFF29F},
      {"Atan_F16(0)", atan16(0), -1},
      {"Atan_F16(0x7FFF)", atan16(0x7FFF), 8191},
      {"Atan_F16(-1.0)", atan16(INT16_MIN), -8191},
  };
  for (const auto& e : table) EXPECT_EQ(e.got, e.expected) << e.what;
}

// A small positive ratio gives a small non-negative angle and a small
// negative one its negation: the result follows atan(x)/pi to about an LSB
// from the first non-zero input up to where the quadratic takes over, and
// rises without a step there.
TEST(TelvoAtan, SmallRatiosKeepTheirSignAndMeetTheQuadraticSmoothly) {
  const Example table[] = {
      {"Atan_F32(1)", atan32(1), 0},
      {"Atan_F32(-1)", atan32(-1), 0},
      {"Atan_F32(4)", atan32(4), 1},
      {"Atan_F32(-4)", atan32(-4), -1},
      {"Atan_F32(0x10000)", atan32(0x10000), 20860},
      {"Atan_F32(-0x10000)", atan32(-0x10000), -20860},
  };
  for (const auto& e : table) EXPECT_EQ(e.got, e.expected) << e.what;

  int32_t previous = atan32(1);
  for (int32_t m = 2; m < 0x02000000; m += (m < 0x100000 ? 1 : 61)) {
    int32_t r = atan32(m);
    ASSERT_GE(r, previous - 1) << "not monotonic at " << m;
    ASSERT_EQ(atan32(-m), -r) << m;
    if (m < 0x01000000) {
      ASSERT_NEAR(r, std::atan(m / accuracy::kQ31) / accuracy::kPi * accuracy::kQ31, 1.5) << m;
    }
    previous = r;
  }
}

TEST(TelvoAtan, SixteenBitSignFollowsTheInput) {
  for (int32_t x = 1; x < 2048; ++x) {
    ASSERT_GT(atan16(static_cast<int16_t>(x)), 0) << x;
    ASSERT_LT(atan16(static_cast<int16_t>(-x)), 0) << x;
  }
}

TEST(TelvoAtan, FloatReductions) {
  const auto* t = &flttelvoAtanCoef;
  EXPECT_EQ(TELVO_Atan_FLT(1.0e-39f, t), 1.0e-39f);  // denormals come back unchanged
  EXPECT_EQ(TELVO_Atan_FLT(-1.0e-39f, t), -1.0e-39f);
  EXPECT_EQ(TELVO_Atan_FLT(0.0f, t), 0.0f);
  // Inverted (|x| > 1), rotated (above tan(pi/12)) and plain branches, both signs.
  for (float x : {0.1f, 0.267949f, 0.268f, 0.9f, 1.0f, 1.1f, 3.7320508f, 3.8f, 1000.0f, 1.0e30f}) {
    EXPECT_NEAR(TELVO_Atan_FLT(x, t), std::atan(x), 4e-7) << x;
    EXPECT_EQ(TELVO_Atan_FLT(-x, t), -TELVO_Atan_FLT(x, t)) << x;
  }
}

}  // namespace
