// Sine, cosine and the sine-cosine pair: the documented values bit for bit,
// and the identities that tie the three functions together over every F16
// angle, sampled F32 angles and a grid of float angles.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "telvo_accuracy.h"
#include "telvo_cos.h"
#include "telvo_sin.h"
#include "telvo_sincos.h"

namespace {

struct Example {
  const char* what;
  int64_t got;
  int64_t expected;
};

TEST(TelvoSin, DocumentedValuesBitForBit) {
  const Example table[] = {
      {"Sin_F32(0)", TELVO_Sin_F32(0, &f32telvoSinCoef), 0},
      {"Sin_F32(-pi): 2a wraps to 0", TELVO_Sin_F32(INT32_MIN, &f32telvoSinCoef), 0},
      {"Sin_F32(pi/2)", TELVO_Sin_F32(0x40000000, &f32telvoSinCoef), 0x7FFFFFFF},
      {"Sin_F32(-pi/2) is -1.0 exactly", TELVO_Sin_F32(-0x40000000, &f32telvoSinCoef), INT32_MIN},
      {"Sin_F32(pi/4)", TELVO_Sin_F32(0x20000000, &f32telvoSinCoef), 0x5A827E94},
      {"Sin_F32(1)", TELVO_Sin_F32(1, &f32telvoSinCoef), 4},
      {"Sin_F16(pi/2)", TELVO_Sin_F16(0x4000, &f16telvoSinCoef), 0x7FFF},
      {"Sin_F16(-pi/2)", TELVO_Sin_F16(-0x4000, &f16telvoSinCoef), INT16_MIN},
      {"Sin_F16(pi/4)", TELVO_Sin_F16(0x2000, &f16telvoSinCoef), 23171},
      {"Sin_F16(1)", TELVO_Sin_F16(1, &f16telvoSinCoef), 4},
      {"Cos_F32(0)", TELVO_Cos_F32(0, &f32telvoCosCoef), 0x7FFFFFFF},
      {"Cos_F32(pi/2) folds to Sin(pi)", TELVO_Cos_F32(0x40000000, &f32telvoCosCoef), 0},
      {"Cos_F16(0x7FFF) is Sin_F16(0x7FFF + 0x4000 wrapped)", TELVO_Cos_F16(0x7FFF, &f16telvoCosCoef),
       TELVO_Sin_F16(static_cast<int16_t>(0x3FFF - 0x8000), &f16telvoSinCoef)},
  };
  for (const auto& e : table) EXPECT_EQ(e.got, e.expected) << e.what;
}

TEST(TelvoSin, FloatShortcutAndFold) {
  EXPECT_EQ(TELVO_Sin_FLT(1.0e-4f, &flttelvoSinCoef), 1.0e-4f);
  EXPECT_EQ(TELVO_Sin_FLT(-1.0e-4f, &flttelvoSinCoef), -1.0e-4f);
  // cos(0) is the polynomial at PI2_HI - PI2_LO: close to, not exactly, 1.
  EXPECT_NEAR(TELVO_Cos_FLT(0.0f, &flttelvoCosCoef), 1.0f, 2e-6f);
  // Beyond pi/2 the angle folds to pi - |x| with the low part of pi.
  EXPECT_NEAR(TELVO_Sin_FLT(3.14159274f, &flttelvoSinCoef), -8.742278e-8f, 1e-13f);
  EXPECT_NEAR(TELVO_Sin_FLT(2.5f, &flttelvoSinCoef), 0.59847214f, 3e-6f);
  EXPECT_NEAR(TELVO_Sin_FLT(-2.5f, &flttelvoSinCoef), -0.59847214f, 3e-6f);
}

// Cos is Sin a quarter turn later, and SinCos is the two of them, over
// every F16 angle and a million F32 angles.
TEST(TelvoSin, CosineAndPairAgreeWithSineOnEveryFixedPointAngle) {
  for (int32_t a = INT16_MIN; a <= INT16_MAX; ++a) {
    int16_t angle = static_cast<int16_t>(a);
    int16_t quarter_later = static_cast<int16_t>(static_cast<uint16_t>(angle + 0x4000));
    OXLEN_Vector2_F16 pair;
    TELVO_SinCos_F16(angle, &pair, &f16telvoSinCosCoef);
    ASSERT_EQ(TELVO_Cos_F16(angle, &f16telvoCosCoef), TELVO_Sin_F16(quarter_later, &f16telvoSinCoef)) << a;
    ASSERT_EQ(pair.first, TELVO_Sin_F16(angle, &f16telvoSinCoef)) << a;
    ASSERT_EQ(pair.second, TELVO_Cos_F16(angle, &f16telvoCosCoef)) << a;
  }
  for (uint64_t i = 0; i < (1u << 20); ++i) {
    int32_t angle = accuracy::f32_input(i);
    int32_t quarter_later = static_cast<int32_t>(static_cast<uint32_t>(angle) + 0x40000000u);
    OXLEN_Vector2_F32 pair;
    TELVO_SinCos_F32(angle, &pair, &f32telvoSinCosCoef);
    ASSERT_EQ(TELVO_Cos_F32(angle, &f32telvoCosCoef), TELVO_Sin_F32(quarter_later, &f32telvoSinCoef))
        << angle;
    ASSERT_EQ(pair.first, TELVO_Sin_F32(angle, &f32telvoSinCoef)) << angle;
    ASSERT_EQ(pair.second, TELVO_Cos_F32(angle, &f32telvoCosCoef)) << angle;
  }
}

TEST(TelvoSin, FloatPairIsSineAndCosineIncludingTheShortcut) {
  const uint64_t n = 1u << 18;
  for (uint64_t i = 0; i < n; ++i) {
    float angle = accuracy::float_grid(i, n, -3.14159265f, 3.14159265f);
    OXLEN_Vector2_FLT pair;
    TELVO_SinCos_FLT(angle, &pair, &flttelvoSinCosCoef);
    ASSERT_EQ(pair.first, TELVO_Sin_FLT(angle, &flttelvoSinCoef)) << angle;
    ASSERT_EQ(pair.second, TELVO_Cos_FLT(angle, &flttelvoCosCoef)) << angle;
  }
}

// A table of another shape's values is what the function reads: the
// library's tables are only the default.
TEST(TelvoSin, ReadsTheCoefficientsItIsGiven) {
  const TELVO_SinCoefTable_F16 linear = {{0, 0, 0, 0}};  // sin(x) ~ x (in units of pi/2)
  EXPECT_EQ(TELVO_Sin_F16(0x1000, &linear), 0x2000);
  EXPECT_EQ(TELVO_Sin_F16(-0x1000, &linear), -0x2000);
  const TELVO_SinCoefTable_F32 quarter = {{0, 0, 0, 0, 0x40000000}};  // 2 x (x/2)
  EXPECT_EQ(TELVO_Sin_F32(0x10000000, &quarter), 0x20000000);
}

}  // namespace
