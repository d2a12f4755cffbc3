// DC-bus ripple elimination: the documented cases of each format, the
// division's accuracy, and the saturation and sign paths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "voska_elimdcbusrip.h"

namespace {

TEST(VoskaElimDcBusRip, FloatCases) {
  struct Case {
    float voltage, modIndex, alpha, beta, outAlpha, outBeta;
  } cases[] = {
      {0.0f, 0.5f, 0.3f, -0.2f, 1.0f, -1.0f},  // zero voltage: the signs of the products
      {0.0f, 0.5f, 0.0f, 0.1f, 0.0f, 1.0f},
      {1e-39f, -1.0f, 0.3f, -0.2f, -1.0f, 1.0f},  // a subnormal voltage counts as zero
      {1.0f, 0.5f, 0.25f, -0.25f, 0.25f, -0.25f},
      {1.0f, 0.5f, 1.0f, -1.0f, 1.0f, -1.0f},   // exactly at the limit: the sign rule
      {1.0f, -0.5f, 2.0f, -2.0f, 1.0f, -1.0f},  // beyond it: the sign of the input, not of the product
      {-1.0f, 0.5f, 0.1f, -0.1f, 1.0f, -1.0f},  // a negative voltage always saturates
  };
  for (const auto& c : cases) {
    VOSKA_ElimDcBusRipParams_FLT p{c.voltage, c.modIndex};
    OXLEN_Vector2_FLT in{c.alpha, c.beta}, out;
    VOSKA_ElimDcBusRip_FLT(&out, &in, &p);
    EXPECT_EQ(out.first, c.outAlpha) << c.voltage << " " << c.alpha;
    EXPECT_EQ(out.second, c.outBeta) << c.voltage << " " << c.beta;
  }
}

TEST(VoskaElimDcBusRip, F32Cases) {
  struct Case {
    F32 voltage, modIndex, alpha, beta, outAlpha, outBeta;
  } cases[] = {
      {0x8000, INT32_MAX, 0x1000, -0x1000, INT32_MAX, INT32_MIN},  // below 2^-15: the sign path
      {0x8000, INT32_MAX, 0, 0, 0, 0},
      {-1, 0x40000000, 1, -1, INT32_MAX, INT32_MIN},  // negative: every output saturates by its input
      {-1, 0x40000000, 0, 0, INT32_MAX, INT32_MAX},
      {0x40000000, 0x40000000, 0x10000000, -0x10000000, 0x20000000, -0x20000000},
      {0x40000000, 0x40000000, 0x40000000, INT32_MIN, INT32_MAX, INT32_MIN},  // at and beyond the limit
  };
  for (const auto& c : cases) {
    VOSKA_ElimDcBusRipParams_F32 p{c.voltage, c.modIndex};
    OXLEN_Vector2_F32 in{c.alpha, c.beta}, out;
    VOSKA_ElimDcBusRip_F32(&out, &in, &p);
    EXPECT_EQ(out.first, c.outAlpha) << std::hex << c.voltage << " " << c.alpha;
    EXPECT_EQ(out.second, c.outBeta) << std::hex << c.voltage << " " << c.beta;
  }
}

TEST(VoskaElimDcBusRip, F16Cases) {
  struct Case {
    F16 voltage, modIndex, alpha, beta, outAlpha, outBeta;
  } cases[] = {
      // zero voltage: the divisor is 1, g = 0x40000000.
      {0, 0x4000, 1, -1, 0x4000, -0x4000},
      {0, 0x4000, 2, -2, INT16_MAX, INT16_MIN},
      // 0.125 x 0.5 / 0.25 is 0x2000; the truncating ratio and product give one LSB less.
      {0x4000, 0x4000, 0x1000, -0x1000, 0x1FFF, -0x1FFF},
      // -1.0 over the divisor -1 would overflow the ratio: it saturates.
      {-1, INT16_MIN, 1, -1, INT16_MAX, INT16_MIN},
      {-2, INT16_MIN, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    VOSKA_ElimDcBusRipParams_F16 p{c.voltage, c.modIndex};
    OXLEN_Vector2_F16 in{c.alpha, c.beta}, out;
    VOSKA_ElimDcBusRip_F16(&out, &in, &p);
    EXPECT_EQ(out.first, c.outAlpha) << c.voltage << " " << c.alpha;
    EXPECT_EQ(out.second, c.outBeta) << c.voltage << " " << c.beta;
  }
}

// In range the fixed-point quotients follow x m / (U / 2) to their
// divisor's 16 significant bits.
TEST(VoskaElimDcBusRip, QuotientsMatchTheRatio) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> voltage(0.2, 1.0), mod(0.0, 1.0), unit(-1.0, 1.0);
  for (int n = 0; n < 50000; ++n) {
    double u = voltage(random), m = mod(random), x = unit(random) * u / 2;
    double want = x * m / (u / 2);
    VOSKA_ElimDcBusRipParams_F32 p32{F32(u * 0x1p31), F32(m * 0x1p31)};
    OXLEN_Vector2_F32 in32{F32(x * 0x1p31), 0}, out32;
    VOSKA_ElimDcBusRip_F32(&out32, &in32, &p32);
    ASSERT_NEAR(out32.first / 0x1p31, want, 1e-4) << u << " " << m << " " << x;
    VOSKA_ElimDcBusRipParams_F16 p16{F16(u * 0x1p15), F16(m * 0x1p15)};
    OXLEN_Vector2_F16 in16{F16(x * 0x1p15), 0}, out16;
    VOSKA_ElimDcBusRip_F16(&out16, &in16, &p16);
    ASSERT_NEAR(out16.first / 0x1p15, want, 2e-3) << u << " " << m << " " << x;
  }
}

}  // namespace
