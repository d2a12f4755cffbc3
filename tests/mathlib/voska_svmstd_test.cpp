// Space-vector modulation: the documented cases, and for voltages inside the
// hexagon the duty cycles and sectors of the geometric definition (0.5 plus
// the phase voltage minus the mean of the largest and smallest, over sqrt 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "voska_svmstd.h"

namespace {

struct Expected {
  std::array<double, 3> duty;
  unsigned sector;
  double boundaryDistance;  // radians to the nearest sector boundary
};

Expected geometric(double alpha, double beta) {
  double s3 = std::sqrt(3.0);
  std::array<double, 3> phase{alpha, -alpha / 2 + s3 / 2 * beta, -alpha / 2 - s3 / 2 * beta};
  auto [lo, hi] = std::minmax_element(phase.begin(), phase.end());
  double mid = (*lo + *hi) / 2;
  Expected e{};
  for (int i = 0; i < 3; ++i) e.duty[i] = 0.5 + (phase[i] - mid) / s3;
  double degrees = std::atan2(beta, alpha) * 180 / std::numbers::pi;
  if (degrees < 0) degrees += 360;
  double within = std::fmod(degrees, 60.0);
  e.sector = static_cast<unsigned>(degrees / 60) + 1;
  e.boundaryDistance = std::min(within, 60 - within) * std::numbers::pi / 180;
  return e;
}

TEST(VoskaSvmStd, DocumentedCases) {
  OXLEN_Vector3_F32 d32;
  OXLEN_Vector2_F32 zero32{0, 0}, v32{0x40000000, 0x20000000}, axis32{0x30000000, 0};
  EXPECT_EQ(VOSKA_SvmStd_F32(&d32, &zero32), 2u);
  EXPECT_EQ(d32.first, 0x3FFFFFFF);
  EXPECT_EQ(d32.second, 0x3FFFFFFF);
  EXPECT_EQ(d32.third, 0x3FFFFFFF);
  EXPECT_EQ(VOSKA_SvmStd_F32(&d32, &v32), 1u);
  EXPECT_EQ(d32.first, 0x63B67AE7);
  EXPECT_EQ(d32.second, 0x3C498517);
  EXPECT_EQ(d32.third, 0x1C498517);
  EXPECT_EQ(VOSKA_SvmStd_F32(&d32, &axis32), 6u);

  OXLEN_Vector3_F16 d16;
  OXLEN_Vector2_F16 zero16{0, 0}, left16{INT16_MIN, 0}, axis16{0x3000, 0};
  EXPECT_EQ(VOSKA_SvmStd_F16(&d16, &zero16), 2u);
  EXPECT_EQ(d16.first, 0x4000);
  EXPECT_EQ(d16.second, 0x4000);
  EXPECT_EQ(d16.third, 0x4000);
  EXPECT_EQ(VOSKA_SvmStd_F16(&d16, &left16), 3u);
  EXPECT_EQ(d16.first, 2195);
  EXPECT_EQ(d16.second, 30573);
  EXPECT_EQ(d16.third, 30573);
  EXPECT_EQ(VOSKA_SvmStd_F16(&d16, &axis16), 1u);  // the F32 and FLT forms say 6

  OXLEN_Vector3_FLT df;
  OXLEN_Vector2_FLT zerof{0, 0}, farf{-1.3f, 0.2f}, axisf{0.375f, 0};
  EXPECT_EQ(VOSKA_SvmStd_FLT(&df, &zerof), 2u);
  EXPECT_EQ(df.first, 0.5f);
  EXPECT_EQ(df.second, 0.5f);
  EXPECT_EQ(df.third, 0.5f);
  // Far outside the hexagon: a = -0.1129 and b = 1.1129 are clamped, c = 0.9129 kept.
  EXPECT_EQ(VOSKA_SvmStd_FLT(&df, &farf), 3u);
  EXPECT_EQ(df.first, 0.0f);
  EXPECT_EQ(df.second, 1.0f);
  EXPECT_NEAR(df.third, 0.9129165, 1e-6);
  EXPECT_EQ(VOSKA_SvmStd_FLT(&df, &axisf), 6u);
}

// The same voltage on the alpha axis in every format: the sectors differ,
// the duty cycles do not.
TEST(VoskaSvmStd, AlphaAxisGivesTheSameDutyCyclesInEveryFormat) {
  OXLEN_Vector3_F32 d32;
  OXLEN_Vector3_F16 d16;
  OXLEN_Vector3_FLT df;
  OXLEN_Vector2_F32 v32{0x30000000, 0};
  OXLEN_Vector2_F16 v16{0x3000, 0};
  OXLEN_Vector2_FLT vf{0.375f, 0};
  VOSKA_SvmStd_F32(&d32, &v32);
  VOSKA_SvmStd_F16(&d16, &v16);
  VOSKA_SvmStd_FLT(&df, &vf);
  auto e = geometric(0.375, 0);
  double got32[] = {d32.first / 0x1p31, d32.second / 0x1p31, d32.third / 0x1p31};
  double got16[] = {d16.first / 0x1p15, d16.second / 0x1p15, d16.third / 0x1p15};
  double gotf[] = {df.first, df.second, df.third};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(got32[i], e.duty[i], 1e-8);
    EXPECT_NEAR(got16[i], e.duty[i], 1e-4);
    EXPECT_NEAR(gotf[i], e.duty[i], 1e-6);
  }
}

TEST(VoskaSvmStd, InsideTheHexagonEveryFormatGivesTheGeometricDutyCycles) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> radius(0.0, 0.98), angle(-std::numbers::pi, std::numbers::pi);
  for (int n = 0; n < 100000; ++n) {
    double r = radius(random), theta = angle(random);
    double alpha = r * std::cos(theta), beta = r * std::sin(theta);
    OXLEN_Vector2_F32 v32{F32(std::lround(alpha * 0x1p31)), F32(std::lround(beta * 0x1p31))};
    OXLEN_Vector2_F16 v16{F16(std::lround(alpha * 0x1p15)), F16(std::lround(beta * 0x1p15))};
    OXLEN_Vector2_FLT vf{float(alpha), float(beta)};
    OXLEN_Vector3_F32 d32;
    OXLEN_Vector3_F16 d16;
    OXLEN_Vector3_FLT df;
    unsigned s32 = VOSKA_SvmStd_F32(&d32, &v32), s16 = VOSKA_SvmStd_F16(&d16, &v16),
             sf = VOSKA_SvmStd_FLT(&df, &vf);
    auto e = geometric(alpha, beta);
    // Away from a boundary by more than the rounding of the inputs (and of A
    // and B) can turn the voltage, the sector is the geometric one.
    if (e.boundaryDistance * r > 1e-7) {
      ASSERT_EQ(s32, e.sector) << alpha << " " << beta;
      ASSERT_EQ(sf, e.sector) << alpha << " " << beta;
    }
    if (e.boundaryDistance * r > 4 * 0x1p-15) {
      ASSERT_EQ(s16, e.sector) << alpha << " " << beta;
    }
    double got32[] = {d32.first / 0x1p31, d32.second / 0x1p31, d32.third / 0x1p31};
    double got16[] = {d16.first / 0x1p15, d16.second / 0x1p15, d16.third / 0x1p15};
    double gotf[] = {df.first, df.second, df.third};
    for (int i = 0; i < 3; ++i) {
      ASSERT_NEAR(got32[i], e.duty[i], 4e-9) << alpha << " " << beta << " phase " << i;
      ASSERT_NEAR(got16[i], e.duty[i], 2.5e-4) << alpha << " " << beta << " phase " << i;
      ASSERT_NEAR(gotf[i], e.duty[i], 1e-6) << alpha << " " << beta << " phase " << i;
    }
  }
}

// Outside the hexagon the duty cycles stay within [0, 1]: fixed point by
// holding the first value of a chain at 0 and saturating the rest.
TEST(VoskaSvmStd, OverModulationStaysInRange) {
  for (int k = 0; k < 360; ++k) {
    double theta = k * std::numbers::pi / 180;
    OXLEN_Vector2_F32 v32{F32(std::lround(0.999 * std::cos(theta) * 0x1p31)),
                          F32(std::lround(0.999 * std::sin(theta) * 0x1p31))};
    OXLEN_Vector2_F16 v16{F16(std::lround(0.999 * std::cos(theta) * 0x1p15)),
                          F16(std::lround(0.999 * std::sin(theta) * 0x1p15))};
    OXLEN_Vector2_FLT vf{float(1.5 * std::cos(theta)), float(1.5 * std::sin(theta))};
    OXLEN_Vector3_F32 d32;
    OXLEN_Vector3_F16 d16;
    OXLEN_Vector3_FLT df;
    VOSKA_SvmStd_F32(&d32, &v32);
    VOSKA_SvmStd_F16(&d16, &v16);
    VOSKA_SvmStd_FLT(&df, &vf);
    for (F32 d : {d32.first, d32.second, d32.third}) EXPECT_GE(d, 0) << k;
    for (F16 d : {d16.first, d16.second, d16.third}) EXPECT_GE(d, 0) << k;
    for (float d : {df.first, df.second, df.third}) {
      EXPECT_GE(d, 0.0f) << k;
      EXPECT_LE(d, 1.0f) << k;
    }
  }
}

}  // namespace
