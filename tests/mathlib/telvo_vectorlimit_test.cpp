// Limiting a vector's magnitude. mathlib is the host build, with the FPU form
// of TELVO_Sqrt; the integer form's corner is in mathlib_sim_tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sweep.h"
#include "telvo_vectorlimit.h"

namespace {

TEST(VectorLimit, ScalesToTheLimitOrCopies) {
  OXLEN_Vector2_F32 in{0x40000000, 0x40000000}, out{1, 1};
  TELVO_VectorLimitParams_F32 half{0x40000000};
  // Magnitude 0.7071 over 0.5: the limit divided by sqrt 2, with 16 significant bits.
  EXPECT_EQ(TELVO_VectorLimit_F32(&out, &in, &half), 1);
  EXPECT_EQ(out.first, 0x2D410000);
  EXPECT_EQ(out.second, 0x2D410000);
  TELVO_VectorLimitParams_F32 wide{0x60000000};
  EXPECT_EQ(TELVO_VectorLimit_F32(&out, &in, &wide), 0);
  EXPECT_EQ(out.first, in.first);
  EXPECT_EQ(out.second, in.second);

  // In place, both components read before either is written.
  OXLEN_Vector2_F16 v{0x6000, -0x6000};
  TELVO_VectorLimitParams_F16 l16{0x4000};
  EXPECT_EQ(TELVO_VectorLimit_F16(&v, &v, &l16), 1);
  EXPECT_NEAR(v.first, 0x2D41, 2);
  EXPECT_NEAR(v.second, -0x2D41, 2);
  // A zero vector never exceeds a limit, not even a zero limit.
  OXLEN_Vector2_F32 zero{0, 0};
  TELVO_VectorLimitParams_F32 none{0};
  EXPECT_EQ(TELVO_VectorLimit_F32(&zero, &zero, &none), 0);
}

// The direction kept and the magnitude brought to the limit, against double
// precision: the fixed-point quotients keep 16 significant bits of the root.
TEST(VectorLimit, MatchesTheIdealScalingInEveryFormat) {
  auto values = sweep::random_values(32, 3 * 20000, 501);
  int limited = 0;
  for (size_t k = 0; k + 2 < values.size(); k += 3) {
    double a = std::ldexp(values[k], -31), b = std::ldexp(values[k + 1], -31);
    double limit = std::abs(std::ldexp(values[k + 2], -31));
    double magnitude = std::hypot(a, b);
    bool over = magnitude > limit;
    double ga = over ? a * limit / magnitude : a, gb = over ? b * limit / magnitude : b;

    OXLEN_Vector2_F32 in32{static_cast<int32_t>(values[k]), static_cast<int32_t>(values[k + 1])}, out32;
    TELVO_VectorLimitParams_F32 p32{static_cast<int32_t>(std::abs(values[k + 2]) & 0x7FFFFFFF)};
    int r32 = TELVO_VectorLimit_F32(&out32, &in32, &p32);
    OXLEN_Vector2_F16 in16{static_cast<int16_t>(values[k] >> 16), static_cast<int16_t>(values[k + 1] >> 16)},
        out16;
    TELVO_VectorLimitParams_F16 p16{static_cast<int16_t>(p32.limit >> 16)};
    int r16 = TELVO_VectorLimit_F16(&out16, &in16, &p16);
    OXLEN_Vector2_FLT inf{static_cast<float>(a), static_cast<float>(b)}, outf;
    TELVO_VectorLimitParams_FLT pf{static_cast<float>(limit)};
    int rf = TELVO_VectorLimit_FLT(&outf, &inf, &pf);

    // Near the limit the formats may decide differently; elsewhere they agree.
    if (std::abs(magnitude - limit) > 1e-3) {
      EXPECT_EQ(r32, over ? 1 : 0) << k;
      EXPECT_EQ(r16, over ? 1 : 0) << k;
      EXPECT_EQ(rf, over ? 1 : 0) << k;
    }
    limited += r32;
    EXPECT_NEAR(std::ldexp(out32.first, -31), ga, 1e-4) << k;
    EXPECT_NEAR(std::ldexp(out32.second, -31), gb, 1e-4) << k;
    EXPECT_NEAR(std::ldexp(out16.first, -15), ga, 2e-4) << k;
    EXPECT_NEAR(std::ldexp(out16.second, -15), gb, 2e-4) << k;
    EXPECT_NEAR(outf.first, ga, 1e-6) << k;
    EXPECT_NEAR(outf.second, gb, 1e-6) << k;
  }
  EXPECT_GT(limited, 1000);
}

TEST(VectorLimit, ExtremesAndFloatSpecials) {
  // -1 on both axes: the squared magnitude saturates, the result is still scaled.
  OXLEN_Vector2_F16 corner{INT16_MIN, INT16_MIN}, out16;
  TELVO_VectorLimitParams_F16 p16{0x7FFF};
  EXPECT_EQ(TELVO_VectorLimit_F16(&out16, &corner, &p16), 1);
  EXPECT_NEAR(out16.first, -0x5A82, 8);
  OXLEN_Vector2_F32 c32{INT32_MIN, INT32_MIN}, out32;
  TELVO_VectorLimitParams_F32 p32{INT32_MAX};
  EXPECT_EQ(TELVO_VectorLimit_F32(&out32, &c32, &p32), 1);
  EXPECT_NEAR(out32.second, -0x5A82799A, 0x40000);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  OXLEN_Vector2_FLT in{nan, 1.0f}, outf;
  TELVO_VectorLimitParams_FLT pf{0.5f};
  EXPECT_EQ(TELVO_VectorLimit_FLT(&outf, &in, &pf), 0);  // unordered: copied
  EXPECT_TRUE(std::isnan(outf.first));
  TELVO_VectorLimitParams_FLT pnan{nan};
  OXLEN_Vector2_FLT big{3.0f, 4.0f};
  EXPECT_EQ(TELVO_VectorLimit_FLT(&outf, &big, &pnan), 0);
  TELVO_VectorLimitParams_FLT p2{2.5f};
  EXPECT_EQ(TELVO_VectorLimit_FLT(&outf, &big, &p2), 1);
  EXPECT_EQ(outf.first, 1.5f);
  EXPECT_EQ(outf.second, 2.0f);
}

}  // namespace
