// The back-EMF and tracking observers: the angle error from the two back-EMF
// components (zero, saturated and quotient cases), the 48-bit model state,
// the modelled currents, and the angle wrap of the tracking observer.
#include <gtest/gtest.h>

#include <cstddef>

#include "kora.h"
#include "peltra_bemfobsrvdq.h"
#include "peltra_trackobsrv.h"
#include "telvo_atan.h"
#include "telvo_sincos.h"
#include "voska_park.h"

namespace {

// The model state's two low words lie side by side, the high half-words after them.
static_assert(offsetof(PELTRA_BemfObsrvDQParams_F32, modelStateQLow) ==
              offsetof(PELTRA_BemfObsrvDQParams_F32, modelStateDLow) + 4);
static_assert(offsetof(PELTRA_BemfObsrvDQParams_F32, modelStateDHigh) ==
              offsetof(PELTRA_BemfObsrvDQParams_F32, modelStateQLow) + 4);
static_assert(offsetof(PELTRA_BemfObsrvDQParams_F16, modelStateQHigh) ==
              offsetof(PELTRA_BemfObsrvDQParams_F16, modelStateDHigh) + 2);

// With no controller gains the back-EMF estimates are the accumulators, so a
// case sets Ed and Eq directly.
F32 angle_error_f32(F32 ed, F32 eq) {
  PELTRA_BemfObsrvDQParams_F32 p{};
  p.controllerD = {0, 0, ed, 0, INT32_MAX, INT32_MIN, 0};
  p.controllerQ = {0, 0, eq, 0, INT32_MAX, INT32_MIN, 0};
  OXLEN_Vector2_F32 zero{0, 0};
  F32 result = PELTRA_BemfObsrvDQ_F32(&zero, &zero, 0, 0, &p);
  EXPECT_EQ(p.emfD, ed);
  EXPECT_EQ(p.emfQ, eq);
  return result;
}

F16 angle_error_f16(F16 ed, F16 eq) {
  PELTRA_BemfObsrvDQParams_F16 p{};
  p.controllerD = {0, 0, KORA_ConvertPU_F32F16(ed), 0, INT16_MAX, INT16_MIN, 0};
  p.controllerQ = {0, 0, KORA_ConvertPU_F32F16(eq), 0, INT16_MAX, INT16_MIN, 0};
  OXLEN_Vector2_F16 zero{0, 0};
  F16 result = PELTRA_BemfObsrvDQ_F16(&zero, &zero, 0, 0, &p);
  EXPECT_EQ(p.emfD, ed);
  EXPECT_EQ(p.emfQ, eq);
  return result;
}

float angle_error_flt(float ed, float eq) {
  PELTRA_BemfObsrvDQParams_FLT p{};
  p.controllerD = {0, 0, ed, 0, 1e30f, -1e30f};
  p.controllerQ = {0, 0, eq, 0, 1e30f, -1e30f};
  OXLEN_Vector2_FLT zero{0, 0};
  return PELTRA_BemfObsrvDQ_FLT(&zero, &zero, 0, 0, &p);
}

F32 atan32(F32 r) { return TELVO_Atan_F32(r, &f32telvoAtanCoef); }
F16 atan16(F16 r) { return TELVO_Atan_F16(r, &f16telvoAtanCoef); }

TEST(PeltraBemfObsrvDQ, AngleErrorCases) {
  struct Case32 {
    F32 ed, eq, want;
  } cases32[] = {
      {0x12345678, 0, 0},  // Eq = 0: no error, whatever Ed
      {INT32_MIN, 0, 0},
      {0x20000000, 0x20000000, KORA_NegSat_F32(atan32(INT32_MAX))},   // about -pi/4
      {-0x20000000, 0x20000000, KORA_NegSat_F32(atan32(INT32_MIN))},  // about +pi/4
      {INT32_MIN, INT32_MAX, KORA_NegSat_F32(atan32(INT32_MIN))},     // |Ed| = 2^31 exceeds |Eq|
      {0x10000000, 0x40000000, KORA_NegSat_F32(atan32(0x20000000))},  // the Q31 quotient 1/4
      {-0x10000000, -0x40000000, KORA_NegSat_F32(atan32(0x20000000))},
  };
  for (const auto& c : cases32) EXPECT_EQ(angle_error_f32(c.ed, c.eq), c.want) << c.ed << " " << c.eq;
  EXPECT_NEAR(angle_error_f32(0x20000000, 0x20000000), -0x20000000, 0x10000);

  struct Case16 {
    F16 ed, eq, want;
  } cases16[] = {
      {0x1234, 0, 0},
      {INT16_MIN, INT16_MAX, KORA_NegSat_F16(atan16(INT16_MIN))},  // both magnitudes 0x7FFF: r = -0x8000
      {0x1000, 0x4000, KORA_NegSat_F16(atan16(0x2000))},
      {0x4000, 0x4000, KORA_NegSat_F16(atan16(INT16_MAX))},
  };
  for (const auto& c : cases16) EXPECT_EQ(angle_error_f16(c.ed, c.eq), c.want) << c.ed << " " << c.eq;

  EXPECT_EQ(angle_error_flt(0.3f, 0.0f), 0.0f);
  EXPECT_NEAR(angle_error_flt(0.5f, 0.5f), -0.7853982f, 1e-6);
  EXPECT_NEAR(angle_error_flt(-1.0f, 0.5f), 1.1071487f, 1e-6);  // beyond pi/4 in float
}

// No gains and no state: the modelled currents stay 0 and the controllers see
// the measured d/q currents as their errors.
TEST(PeltraBemfObsrvDQ, ZeroGainsLeaveTheModelAtZero) {
  PELTRA_BemfObsrvDQParams_F32 p{};
  p.controllerD = {0, 0, 0, 0, INT32_MAX, INT32_MIN, 0};
  p.controllerQ = p.controllerD;
  OXLEN_Vector2_F32 current{0x30000000, -0x10000000}, voltage{0x20000000, 0x20000000}, sc, dq;
  TELVO_SinCos_F32(0x15000000, &sc, &f32telvoSinCosCoef);
  VOSKA_Park_F32(&dq, &sc, &current);
  for (int k = 0; k < 3; ++k) {
    PELTRA_BemfObsrvDQ_F32(&current, &voltage, 0x10000000, 0x15000000, &p);
    EXPECT_EQ(p.currentEstD, 0);
    EXPECT_EQ(p.currentEstQ, 0);
    EXPECT_EQ(p.controllerD.prevError, dq.first);
    EXPECT_EQ(p.controllerQ.prevError, dq.second);
    EXPECT_EQ(p.modelStateDLow, 0);
    EXPECT_EQ(p.modelStateDHigh, 0);
  }
}

// A model input shifted beyond 48 bits is stored truncated to 48 bits; the
// next call adds the stored, sign-extended value.
TEST(PeltraBemfObsrvDQ, ModelStateKeeps48Bits) {
  PELTRA_BemfObsrvDQParams_F32 p{};
  p.controllerD = {0, 0, 0, 0, INT32_MAX, INT32_MIN, 0};
  p.controllerQ = p.controllerD;
  p.uGain = INT32_MAX;
  p.modelShift = 20;
  OXLEN_Vector2_F32 zero{0, 0}, voltage{0x40000000, -0x40000000};
  PELTRA_BemfObsrvDQ_F32(&zero, &voltage, 0, 0, &p);  // angle 0: the frames coincide
  OXLEN_Vector2_F32 sc, u;
  TELVO_SinCos_F32(0, &sc, &f32telvoSinCosCoef);
  VOSKA_Park_F32(&u, &sc, &voltage);
  int64_t xd = int64_t{KORA_Mul_F32(u.first, INT32_MAX)} * (1 << 20);  // about 2^49
  ASSERT_GT(xd, int64_t{1} << 47);
  EXPECT_EQ(p.modelStateDLow, static_cast<int32_t>(static_cast<uint32_t>(xd)));
  EXPECT_EQ(p.modelStateDHigh, static_cast<int16_t>(static_cast<uint16_t>(xd >> 32)));
  EXPECT_EQ(p.currentEstD, INT32_MAX);
  EXPECT_EQ(p.currentEstQ, INT32_MIN);
  // With no input the next sum is the stored state alone, as a 48-bit value.
  p.modelShift = 0;
  p.currentEstD = 0;
  PELTRA_BemfObsrvDQ_F32(&zero, &zero, 0, 0, &p);
  int64_t stored = (int64_t{int16_t(uint16_t(xd >> 32))} << 32) | uint32_t(xd);
  EXPECT_EQ(p.currentEstD, stored > INT32_MAX ? INT32_MAX : stored < INT32_MIN ? INT32_MIN : stored);
  EXPECT_EQ(p.modelStateDLow, 0);
  EXPECT_EQ(p.modelStateDHigh, 0);
}

// The model follows i(k) = a i(k-1) + b (v(k) + v(k-1)) in every format.
TEST(PeltraBemfObsrvDQ, ModelIntegratesTheVoltageTrapezoidally) {
  const double a = 0.9, b = 0.05, v = 0.4;
  PELTRA_BemfObsrvDQParams_F32 p32{};
  p32.controllerD = {0, 0, 0, 0, INT32_MAX, INT32_MIN, 0};
  p32.controllerQ = p32.controllerD;
  p32.iGain = F32(a * 0x1p31);
  p32.uGain = F32(b * 0x1p31);
  PELTRA_BemfObsrvDQParams_F16 p16{};
  p16.controllerD = {0, 0, 0, 0, INT16_MAX, INT16_MIN, 0};
  p16.controllerQ = p16.controllerD;
  p16.iGain = F16(a * 0x1p15);
  p16.uGain = F16(b * 0x1p15);
  PELTRA_BemfObsrvDQParams_FLT pf{};
  pf.controllerD = {0, 0, 0, 0, 1e30f, -1e30f};
  pf.controllerQ = pf.controllerD;
  pf.iGain = float(a);
  pf.uGain = float(b);
  OXLEN_Vector2_F32 zero32{0, 0}, u32{0, F32(v * 0x1p31)};
  OXLEN_Vector2_F16 zero16{0, 0}, u16{0, F16(v * 0x1p15)};
  OXLEN_Vector2_FLT zerof{0, 0}, uf{0, float(v)};
  double model = 0, previous = 0;
  for (int k = 0; k < 40; ++k) {
    // angle pi/2: beta is the d axis
    PELTRA_BemfObsrvDQ_F32(&zero32, &u32, 0, 0x40000000, &p32);
    PELTRA_BemfObsrvDQ_F16(&zero16, &u16, 0, 0x4000, &p16);
    PELTRA_BemfObsrvDQ_FLT(&zerof, &uf, 0, 1.5707964f, &pf);
    model = a * model + b * (v + previous);
    previous = v;
    ASSERT_NEAR(p32.currentEstD / 0x1p31, model, 1e-6) << k;
    ASSERT_NEAR(p16.currentEstD / 0x1p31, model, 2e-3) << k;
    ASSERT_NEAR(pf.currentEstD, model, 1e-5) << k;
  }
}

TEST(PeltraBemfObsrvDQ, InitClearsTheStateOnly) {
  PELTRA_BemfObsrvDQParams_F16 p{};
  p.emfD = 3;
  p.currentEstD = 5;
  p.controllerQ = {1, 2, 3, 4, 5, 6, 7};
  p.modelStateDLow = 8;
  p.modelStateQHigh = 9;
  p.iGain = 10;
  p.modelShift = 2;
  PELTRA_BemfObsrvDQInit_F16(&p);
  EXPECT_EQ(p.currentEstD, 0);
  EXPECT_EQ(p.controllerQ.acc, 0);
  EXPECT_EQ(p.controllerQ.prevError, 0);
  EXPECT_EQ(p.controllerQ.upperLimit, 5);
  EXPECT_EQ(p.modelStateDLow, 0);
  EXPECT_EQ(p.modelStateQHigh, 0);
  EXPECT_EQ(p.emfD, 3);
  EXPECT_EQ(p.iGain, 10);
  EXPECT_EQ(p.modelShift, 2);
}

// ---- tracking observer

TEST(PeltraTrackObsrv, FloatAngleWrapsIntoMinusPiToPi) {
  PELTRA_TrackObsrvParams_FLT p{};
  p.angleController = {0, 0, 0, 0, 10, -10};
  p.angleIntegrator = {3.2f, 0, 0.5f};
  float angle, speed;
  PELTRA_TrackObsrv_FLT(0.0f, &angle, &speed, &p);
  EXPECT_EQ(speed, 0.0f);
  EXPECT_EQ(angle, 3.2f - 6.2831855f);
  EXPECT_EQ(p.angleIntegrator.acc, angle);
  p.angleIntegrator.acc = -3.2f;
  PELTRA_TrackObsrv_FLT(0.0f, &angle, &speed, &p);
  EXPECT_EQ(angle, -3.2f + 6.2831855f);
  p.angleIntegrator.acc = 3.1f;
  PELTRA_TrackObsrv_FLT(0.0f, &angle, &speed, &p);
  EXPECT_EQ(angle, 3.1f);
}

TEST(PeltraTrackObsrv, FixedPointAngleWrapsThroughTheIntegrator) {
  PELTRA_TrackObsrvParams_F32 p{};
  p.angleController = {0, 0, 0x10000000, 0, INT32_MAX, INT32_MIN, 0};
  p.angleIntegrator = {0x7FFFFFF0, 0x10000000, 0x40000000, 0};
  F32 angle, speed;
  PELTRA_TrackObsrv_F32(0, &angle, &speed, &p);
  EXPECT_EQ(speed, 0x10000000);
  EXPECT_EQ(angle, static_cast<F32>(0x8FFFFFF0u));

  PELTRA_TrackObsrvParams_F16 q{};
  q.angleController = {0x4000, 0, 0, 0, INT16_MAX, INT16_MIN, 0};
  q.angleIntegrator = {0x7FF00000, 0, 0x4000, 0};
  F16 angle16, speed16;
  PELTRA_TrackObsrv_F16(0x2000, &angle16, &speed16, &q);
  EXPECT_EQ(speed16, 0x1000);
  EXPECT_LT(angle16, 0);  // past pi, continued from -pi

  PELTRA_TrackObsrvInit_F16(&q);
  EXPECT_EQ(q.angleController.acc, 0);
  EXPECT_EQ(q.angleController.prevError, 0);
  EXPECT_EQ(q.angleIntegrator.acc, 0);
  EXPECT_EQ(q.angleIntegrator.prevInput, 0);
  EXPECT_EQ(q.angleIntegrator.gain, 0x4000);
}

}  // namespace
