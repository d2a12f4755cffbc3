// Tangent: the documented values, the saturation beyond pi/4 and the float
// branches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "telvo_accuracy.h"
#include "telvo_tan.h"

namespace {

struct Example {
  const char* what;
  int64_t got;
  int64_t expected;
};

TEST(TelvoTan, DocumentedValuesBitForBit) {
  const Example table[] = {
      {"Tan_F32(0): the interval polynomial is not exact at 0", TELVO_Tan_F32(0, &f32telvoTanCoef), 0x191D},
      {"Tan_F32(pi/8)", TELVO_Tan_F32(0x10000000, &f32telvoTanCoef), 0x35050572},
      {"Tan_F32(pi/4) saturates", TELVO_Tan_F32(0x20000000, &f32telvoTanCoef), 0x7FFFFFFF},
      {"Tan_F32(0.75 pi) folds to -pi/4", TELVO_Tan_F32(0x60000000, &f32telvoTanCoef), -0x7FFFFFFF},
      {"Tan_F32 just below the limit", TELVO_Tan_F32(0x1FFFF7FE, &f32telvoTanCoef) < 0x7FFFFFFF, 1},
      {"Tan_F32 just above the limit", TELVO_Tan_F32(0x1FFFF7FF, &f32telvoTanCoef), 0x7FFFFFFF},
      {"Tan_F16(0x2000) saturates", TELVO_Tan_F16(0x2000, &f16telvoTanCoef), 0x7FFF},
      {"Tan_F16(-0x2000) saturates negated", TELVO_Tan_F16(-0x2000, &f16telvoTanCoef), -0x7FFF},
  };
  for (const auto& e : table) EXPECT_EQ(e.got, e.expected) << e.what;
}

TEST(TelvoTan, LastRowServesTheAngleJustBelowTheF16Limit) {
  // 0x1FFF is in row 7 (x >> 10 = 7); row 6's cubic there would be far off.
  const TELVO_TanCoefTable_F16 only_row7 = [] {
    TELVO_TanCoefTable_F16 t{};
    for (int k = 0; k < 4; ++k) t.coef[7][k] = f16telvoTanCoef.coef[7][k];
    return t;
  }();
  EXPECT_EQ(TELVO_Tan_F16(0x1FFF, &only_row7), TELVO_Tan_F16(0x1FFF, &f16telvoTanCoef));
  EXPECT_NEAR(TELVO_Tan_F16(0x1FFF, &f16telvoTanCoef), 32767 * std::tan(0x1FFF / 32768.0 * accuracy::kPi), 2);
}

TEST(TelvoTan, FloatBranches) {
  const auto* t = &flttelvoTanCoef;
  EXPECT_EQ(TELVO_Tan_FLT(1.0e-4f, t), 1.0e-4f);  // below 2^-12 the angle itself
  EXPECT_EQ(TELVO_Tan_FLT(-1.0e-4f, t), -1.0e-4f);
  // pi/4 takes the reciprocal branch: d(w) / n(w) with w = pi/2 - pi/4.
  float w = (1.5707963705062866f - 0.785398185253143f) - 4.371138828673793e-08f;
  float n = w * (t->coef[1] * (w * w) + t->coef[0]);
  float d = (w * w) * ((w * w) + t->coef[3]) + t->coef[2];
  EXPECT_EQ(TELVO_Tan_FLT(0.785398185253143f, t), d / n);
  // Around pi/2 the low part of pi/2 keeps the divisor off zero: large, of
  // the right sign on either side (the float nearest pi/2 lies above it).
  EXPECT_GT(TELVO_Tan_FLT(1.57079625f, t), 1.0e6f);
  EXPECT_LT(TELVO_Tan_FLT(1.5707963705062866f, t), -1.0e6f);
  EXPECT_GT(TELVO_Tan_FLT(-1.5707963705062866f, t), 1.0e6f);
  EXPECT_NEAR(TELVO_Tan_FLT(2.8f, t), std::tan(2.8), 1e-6);
  EXPECT_NEAR(TELVO_Tan_FLT(-2.8f, t), -std::tan(2.8), 1e-6);
}

}  // namespace
