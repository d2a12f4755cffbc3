// Four-quadrant arc tangent and the angle of two shifted signals: the
// documented values, the quadrant rotation, and the two quotient forms of the
// F32 variant, held side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "kora.h"
#include "telvo_accuracy.h"
#include "telvo_atan.h"
#include "telvo_atanyx.h"
#include "telvo_atanyxshifted.h"

namespace {

struct Example {
  const char* what;
  int64_t got;
  int64_t expected;
};

int32_t atan0_32() { return TELVO_Atan_F32(0, &f32telvoAtanCoef); }
int16_t atan0_16() { return TELVO_Atan_F16(0, &f16telvoAtanCoef); }

int32_t exact(int32_t y, int32_t x) { return telvo_atanyx_f32(y, x, telvo_quotient_exact_f32); }
int32_t normalised(int32_t y, int32_t x) { return telvo_atanyx_f32(y, x, telvo_quotient_normalised_f32); }

// The axes, the diagonals and the saturation at -pi, the same in both forms.
TEST(TelvoAtanYX, DocumentedValuesBitForBit) {
  for (auto form : {exact, normalised, TELVO_AtanYX_F32}) {
    const Example table[] = {
        {"(0, 0)", form(0, 0), 0},
        {"(0, -5) is +pi", form(0, -5), 0x7FFFFFFF},
        {"(0, 5)", form(0, 5), 0},
        {"(5, 0)", form(5, 0), 0x40000000},
        {"(-5, 0)", form(-5, 0), -0x40000000},
        {"y = x > 0", form(12345, 12345), 0x20000000 + atan0_32()},
        {"(0x7FFFFFFF, -1.0): |x| saturates to y", form(0x7FFFFFFF, INT32_MIN), 0x60000000 + atan0_32()},
        {"y = x < 0", form(-7, -7), -0x60000000 + atan0_32()},
    };
    for (const auto& e : table) EXPECT_EQ(e.got, e.expected) << e.what;
  }
  const Example table16[] = {
      {"F16 (0, 0)", TELVO_AtanYX_F16(0, 0), 0},
      {"F16 (0, -5)", TELVO_AtanYX_F16(0, -5), 0x7FFF},
      {"F16 (0, 5)", TELVO_AtanYX_F16(0, 5), 0},
      {"F16 (5, 0)", TELVO_AtanYX_F16(5, 0), 0x4000},
      {"F16 (-5, 0)", TELVO_AtanYX_F16(-5, 0), -0x4000},
      {"F16 y = x", TELVO_AtanYX_F16(300, 300), 0x2000 + atan0_16()},
      {"F16 (0x7FFF, -1.0)", TELVO_AtanYX_F16(0x7FFF, INT16_MIN), 0x6000 + atan0_16()},
  };
  for (const auto& e : table16) EXPECT_EQ(e.got, e.expected) << e.what;
  EXPECT_EQ(TELVO_AtanYX_FLT(0.0f, 0.0f), 0.0f);
  EXPECT_EQ(TELVO_AtanYX_FLT(1.0f, -1.0f), 2.356194496154785f);
  EXPECT_EQ(TELVO_AtanYX_FLT(-1.0f, -1.0f), -2.356194496154785f);
  EXPECT_EQ(TELVO_AtanYX_FLT(2.0f, 2.0f), 0.785398185253143f);
  EXPECT_EQ(TELVO_AtanYX_FLT(-2.0f, 2.0f), -0.785398185253143f);
  EXPECT_EQ(TELVO_AtanYX_FLT(-3.0f, 0.0f), -1.5707963705062866f);
  EXPECT_EQ(TELVO_AtanYX_FLT(3.0f, 0.0f), 1.5707963705062866f);
}

// Each quadrant: the angle of (x, y) against atan2, in both forms; a point
// just above the positive x axis has a small positive angle.
TEST(TelvoAtanYX, EveryQuadrantMatchesAtan2) {
  const int32_t points[][2] = {
      {1, 1000000},
      {1000, 2000000},
      {2000000, 1000},
      {-3, 1000000},
      {-1000000, 2000000},
      {5000, -9000000},
      {9000000, -5000},
      {-5000, -9000000},
      {-9000000, -5000},
      {INT32_MAX, INT32_MAX - 1},
      {INT32_MIN, 1},
      {1, INT32_MIN},
      {-1, INT32_MIN},
      {INT32_MIN, INT32_MIN},
      {0x40000000, 0x3FFFFFFF},
  };
  for (const auto& p : points) {
    double ref = std::atan2(static_cast<double>(p[0]), static_cast<double>(p[1]));
    for (auto form : {exact, normalised}) {
      double error = accuracy::angle_error(form(p[0], p[1]), ref, accuracy::kQ31);
      EXPECT_LT(std::fabs(error), 24000) << p[0] << ", " << p[1];
    }
  }
  EXPECT_GE(exact(1, 1000000), 0);
  EXPECT_GE(normalised(1, 1000000), 0);
  EXPECT_LE(exact(-1, 1000000), 0);
}

// The forms differ only in the low bits of the quotient; the exact one is
// floor(n 2^31 / d), the normalised one KORA_DivSat_F32's 16-bit division.
TEST(TelvoAtanYX, QuotientFormsAgreeInTheirTopBits) {
  for (uint64_t i = 0; i < (1u << 20); ++i) {
    uint32_t a = static_cast<uint32_t>(accuracy::mix(i)) & 0x7FFFFFFFu;
    uint32_t b = static_cast<uint32_t>(accuracy::mix(i + (1ull << 40))) & 0x7FFFFFFFu;
    if (a == b) continue;
    int32_t n = static_cast<int32_t>(std::min(a, b)), d = static_cast<int32_t>(std::max(a, b));
    int32_t q = telvo_quotient_exact_f32(n, d);
    ASSERT_EQ(q, static_cast<int32_t>((static_cast<uint64_t>(n) << 31) / static_cast<uint64_t>(d)));
    int32_t qn = telvo_quotient_normalised_f32(n, d);
    // 16 significant bits of the divisor: the quotient is off by at most
    // 2^-15 of itself, plus the truncation of the last step.
    ASSERT_NEAR(qn, q, q / 32768.0 + 65536.0) << n << " / " << d;
  }
}

// The build's TELVO_AtanYX_F32 is one of the two forms on every point.
TEST(TelvoAtanYX, BuildUsesOneFormThroughout) {
  bool uses_exact =
      TELVO_AtanYX_F32(1000, 3) == exact(1000, 3) && TELVO_AtanYX_F32(1000, 3) != normalised(1000, 3);
  ASSERT_NE(exact(1000, 3), normalised(1000, 3)) << "the probe point no longer tells the forms apart";
  for (uint64_t i = 0; i < (1u << 18); ++i) {
    int32_t y = accuracy::f32_input(2 * i), x = accuracy::f32_input(2 * i + 1);
    ASSERT_EQ(TELVO_AtanYX_F32(y, x), uses_exact ? exact(y, x) : normalised(y, x)) << y << ", " << x;
  }
}

TEST(TelvoAtanYXShifted, SixteenBitOffsetOnlyOnTheDifference) {
  // Gains of 1/32 and x = 12: a scaled sum and a scaled difference of 0x6000 each.
  TELVO_AtanYXShiftedParams_F16 p = {0x0400, 0x0400, 2, 2, 0};
  const int16_t y = 0, x = 12;
  ASSERT_EQ(KORA_Mul_F32F16F16(x, p.kSum), 0x6000);
  // Y = 0x6000 << 2 >> 16 = 1 (truncated); X = (0x6000 + 0x2000) << 2 >> 16 = 2.
  EXPECT_EQ(TELVO_AtanYXShifted_F16(y, x, &p), TELVO_AtanYX_F16(1, 2));
  p.phaseOffset = 0x1000;
  EXPECT_EQ(TELVO_AtanYXShifted_F16(y, x, &p), static_cast<int16_t>(TELVO_AtanYX_F16(1, 2) - 0x1000));
}

// Two sinusoids of one amplitude, the second leading by a fixed phase: with
// gains that equalise their sum and difference and an offset of half the
// phase, the result is the first signal's angle.
TEST(TelvoAtanYXShifted, RecoversTheAngleOfTwoShiftedSignals) {
  const double lead = accuracy::kPi / 3;
  // y = sin t, x = sin(t + lead): y + x = 2 cos(lead/2) sin(t + lead/2) and
  // x - y = 2 sin(lead/2) cos(t + lead/2). Halved gains and a shift of one
  // keep the F32 gains below 1.
  double k_sum = 0.25 / std::cos(lead / 2), k_diff = 0.25 / std::sin(lead / 2);
  TELVO_AtanYXShiftedParams_FLT pf = {static_cast<float>(k_sum), static_cast<float>(k_diff),
                                      static_cast<float>(lead / 2)};
  TELVO_AtanYXShiftedParams_F32 p32 = {static_cast<int32_t>(k_sum * accuracy::kQ31),
                                       static_cast<int32_t>(k_diff * accuracy::kQ31), 1, 1,
                                       static_cast<int32_t>(lead / 2 / accuracy::kPi * accuracy::kQ31)};
  for (double t = -3.0; t < 3.0; t += 0.37) {
    double y = 0.9 * std::sin(t), x = 0.9 * std::sin(t + lead);
    float got = TELVO_AtanYXShifted_FLT(static_cast<float>(y), static_cast<float>(x), &pf);
    EXPECT_NEAR(std::remainder(got - t, 2 * accuracy::kPi), 0.0, 1e-5) << t;
    int32_t got32 = TELVO_AtanYXShifted_F32(static_cast<int32_t>(y * accuracy::kQ31),
                                            static_cast<int32_t>(x * accuracy::kQ31), &p32);
    EXPECT_NEAR(accuracy::angle_error(got32, t, accuracy::kQ31), 0.0, 40000) << t;
  }
}

TEST(TelvoAtanYXShifted, FloatResultStaysWithinOneTurn) {
  TELVO_AtanYXShiftedParams_FLT p = {1.0f, 1.0f, -3.0f};
  float r = TELVO_AtanYXShifted_FLT(1.0f, 0.0f, &p);  // atan2(1, -1) + 3 = 5.356 - 2 pi
  EXPECT_NEAR(r, 2.356194496154785f + 3.0f - 6.2831854820251465f, 1e-6f);
  p.phaseOffset = 3.0f;
  r = TELVO_AtanYXShifted_FLT(-1.0f, 0.0f, &p);  // atan2(-1, 1) - 3 = -3.785 + 2 pi
  EXPECT_NEAR(r, -0.785398185253143f - 3.0f + 6.2831854820251465f, 1e-6f);
}

}  // namespace
