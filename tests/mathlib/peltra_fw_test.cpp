// Field weakening and the field-weakening speed loop: the split of the
// current amplitude by the controller's angle, the saturations of the angle
// and of the sign correction, the q command read back from the previous
// call, and the Debug forms.
#include <gtest/gtest.h>

#include <cmath>

#include "kora.h"
#include "peltra_fw.h"
#include "peltra_fwspeedloop.h"

namespace {

// The controller's output u is pinned by its limits: with no gains and a zero
// integral it is the limit nearest to 0.
struct FwF32 {
  F32 iq = 0, uqReq = 0, uqLim = 0;
  PELTRA_FWParams_F32 p{};
  explicit FwF32(F32 lower, F32 upper) {
    p.fwController = {0, 0, 0, 0, lower, upper, 0, 0, 0};
    p.iqFbck = &iq;
    p.uqReq = &uqReq;
    p.uqLim = &uqLim;
  }
};

TEST(PeltraFW, NoWeakeningKeepsTheAmplitudeOnTheQAxis) {
  FwF32 f32(-0x40000000, 0);
  OXLEN_Vector2_F32 v32{};
  PELTRA_FWDebug_F32(0x30000000, 1, &v32, &f32.p);
  EXPECT_EQ(f32.p.debugFwAngle, 0x40000000);
  EXPECT_NEAR(v32.first, 0, 0x100);
  EXPECT_NEAR(v32.second, 0x30000000, 0x100);

  F16 iq = 0, uqReq = 0, uqLim = 0;
  PELTRA_FWParams_F16 p16{};
  p16.fwController = {0, 0, 0, 0, -0x4000, 0, 0, 0, 0};
  p16.iqFbck = &iq;
  p16.uqReq = &uqReq;
  p16.uqLim = &uqLim;
  OXLEN_Vector2_F16 v16{};
  PELTRA_FW_F16(-0x3000, 1, &v16, &p16);
  EXPECT_NEAR(v16.first, 0, 2);
  EXPECT_NEAR(v16.second, -0x3000, 2);  // q keeps the sign of the amplitude

  float iqf = 0, uqReqf = 0, uqLimf = 0;
  PELTRA_FWParams_FLT pf{};
  pf.fwController = {0, 0, -1.5707964f, 0, 0, 0, 0};
  pf.iqFbck = &iqf;
  pf.uqReq = &uqReqf;
  pf.uqLim = &uqLimf;
  OXLEN_Vector2_FLT vf{};
  PELTRA_FW_FLT(0.375f, 1, &vf, &pf);
  EXPECT_NEAR(vf.first, 0, 1e-6);
  EXPECT_NEAR(vf.second, 0.375f, 1e-6);
}

// u at its lower limit -pi/2: the whole amplitude goes to the d axis, as a
// negative current, and the q command vanishes.
TEST(PeltraFW, FullWeakeningTurnsTheAmplitudeIntoNegativeDCurrent) {
  FwF32 f(-0x40000000, -0x40000000);
  OXLEN_Vector2_F32 v{};
  PELTRA_FWDebug_F32(INT32_MIN, 1, &v, &f.p);
  // pi/2 - (-pi/2) = pi saturates just below pi instead of wrapping to -pi.
  EXPECT_EQ(f.p.debugFwAngle, INT32_MAX);
  // The amplitude -1.0 counts as magnitude 0x7FFFFFFF.
  EXPECT_LT(v.first, -0x7FF00000);
  EXPECT_NEAR(v.second, 0, 0x1000);
}

TEST(PeltraFW, AngleOfMinusPiSaturates) {
  FwF32 f(INT32_MIN, INT32_MIN);
  OXLEN_Vector2_F32 v{};
  PELTRA_FWDebug_F32(0x10000000, 1, &v, &f.p);
  EXPECT_EQ(f.p.debugFwAngle, INT32_MAX);
}

// With u pinned at -pi/4 the split is d = |I| sin u, q = I cos u: the d
// current is negative for amplitudes of either sign (field weakening never
// strengthens the field), q keeps the sign of I. Speed 0 is not negative: the
// q-current error keeps its sign.
TEST(PeltraFW, DCurrentIsNegativeForAmplitudesOfBothSignsAtSpeedZero) {
  const double half_root2 = std::sqrt(0.5);
  const double amplitudes[] = {0.5, -0.5, 0.25, -0.75, 0.9, -0.125};
  for (const double amplitude : amplitudes) {
    SCOPED_TRACE(amplitude);
    FwF32 f32(-0x20000000, -0x20000000);
    OXLEN_Vector2_F32 v32{0, 0x10000000};
    PELTRA_FWDebug_F32(static_cast<F32>(amplitude * 0x1p31), 0, &v32, &f32.p);
    EXPECT_EQ(f32.p.debugIqErrSigned, 0x10000000);
    EXPECT_NEAR(v32.first, -half_root2 * std::abs(amplitude) * 0x1p31, 0x10000);
    EXPECT_NEAR(v32.second, half_root2 * amplitude * 0x1p31, 0x10000);

    F16 iq = 0, uqReq = 0, uqLim = 0;
    PELTRA_FWParams_F16 p16{};
    p16.fwController = {0, 0, 0, 0, -0x2000, -0x2000, 0, 0, 0};
    p16.iqFbck = &iq;
    p16.uqReq = &uqReq;
    p16.uqLim = &uqLim;
    OXLEN_Vector2_F16 v16{0, 0x1000};
    PELTRA_FWDebug_F16(static_cast<F16>(amplitude * 0x1p15), 0, &v16, &p16);
    EXPECT_EQ(p16.debugIqErrSigned, 0x1000);
    EXPECT_NEAR(v16.first, -half_root2 * std::abs(amplitude) * 0x1p15, 4);
    EXPECT_NEAR(v16.second, half_root2 * amplitude * 0x1p15, 4);

    float iqf = 0, uqReqf = 0, uqLimf = 0;
    PELTRA_FWParams_FLT pf{};
    pf.fwController = {0, 0, -0.78539816f, -0.78539816f, 0, 0, 0};
    pf.iqFbck = &iqf;
    pf.uqReq = &uqReqf;
    pf.uqLim = &uqLimf;
    pf.fwGain = 1.0f;
    OXLEN_Vector2_FLT vf{0, 0.125f};
    PELTRA_FWDebug_FLT(static_cast<float>(amplitude), 0.0f, &vf, &pf);
    EXPECT_EQ(pf.debugIqErrSigned, 0.125f);
    EXPECT_NEAR(vf.first, -half_root2 * std::abs(amplitude), 1e-5);
    EXPECT_NEAR(vf.second, half_root2 * amplitude, 1e-5);
  }
}

// A negative speed turns the q-current error over; the most negative error
// becomes the largest one rather than staying negative.
TEST(PeltraFW, NegativeSpeedNegatesTheQCurrentErrorWithSaturation) {
  FwF32 f(-0x40000000, 0);
  f.uqLim = 0x20000000;
  f.uqReq = -0x08000000;
  OXLEN_Vector2_F32 v{0, INT32_MIN};
  PELTRA_FWDebug_F32(0x10000000, -5, &v, &f.p);
  EXPECT_EQ(f.p.debugIqErr, INT32_MIN);
  EXPECT_EQ(f.p.debugIqErrSigned, INT32_MAX);
  EXPECT_EQ(f.p.debugUqMargin, 0x18000000);
  EXPECT_EQ(f.p.debugFwError, KORA_SubSat_F32(0x18000000, INT32_MAX));

  F16 iq = 0, uqReq = 0, uqLim = 0;
  PELTRA_FWParams_F16 p16{};
  p16.fwController = {0, 0, 0, 0, -0x4000, 0, 0, 0, 0};
  p16.iqFbck = &iq;
  p16.uqReq = &uqReq;
  p16.uqLim = &uqLim;
  OXLEN_Vector2_F16 v16{0, INT16_MIN};
  PELTRA_FWDebug_F16(0x1000, -1, &v16, &p16);
  EXPECT_EQ(p16.debugIqErr, INT16_MIN);
  EXPECT_EQ(p16.debugIqErrSigned, INT16_MAX);
}

// The q-current error uses the vector's q component as the previous call
// left it.
TEST(PeltraFW, QCurrentErrorUsesThePreviousCommand) {
  FwF32 f(-0x40000000, 0);
  f.iq = 0x01000000;
  OXLEN_Vector2_F32 v{0, 0x05000000};
  PELTRA_FWDebug_F32(0x20000000, 1, &v, &f.p);
  EXPECT_EQ(f.p.debugIqErr, 0x04000000);
  F32 previous = v.second;
  PELTRA_FWDebug_F32(0x20000000, 1, &v, &f.p);
  EXPECT_EQ(f.p.debugIqErr, previous - 0x01000000);
}

TEST(PeltraFW, FloatGainWeightsTheQCurrentError) {
  float iq = 0.25f, uqReq = -0.5f, uqLim = 0.75f;
  PELTRA_FWParams_FLT p{};
  p.fwController = {0, 0, -1.5707964f, 0, 0, 0, 0};
  p.iqFbck = &iq;
  p.uqReq = &uqReq;
  p.uqLim = &uqLim;
  p.fwFilter.windowFactor = 1.0f;
  OXLEN_Vector2_FLT v{0, 1.0f};
  p.fwGain = 0.0f;
  PELTRA_FWDebug_FLT(0.5f, 1, &v, &p);
  EXPECT_EQ(p.debugFwError, 0.25f);  // the margin alone
  EXPECT_EQ(p.debugIqErr, 0.75f);
  v.second = 1.0f;
  p.fwGain = 0.5f;
  PELTRA_FWDebug_FLT(0.5f, -1, &v, &p);
  EXPECT_EQ(p.debugIqErrSigned, -0.75f);
  EXPECT_EQ(p.debugFwError, 0.25f + 0.375f);
  EXPECT_EQ(p.debugFwErrorFilt, p.debugFwError);
}

TEST(PeltraFW, InitAndSetStateTouchOnlyTheState) {
  FwF32 f(-0x40000000, 0);
  f.p.fwFilter.windowShift = 3;
  f.p.fwController.limitFlag = 1;
  PELTRA_FWSetState_F32(0x01000000, -0x60000000, &f.p);
  EXPECT_EQ(f.p.fwController.integral, -0x60000000);  // beyond the lower limit, kept
  EXPECT_EQ(f.p.fwController.prevError, 0);
  EXPECT_EQ(RUNDA_FilterMA_F32(0x01000000, &f.p.fwFilter), 0x01000000);
  PELTRA_FWInit_F32(&f.p);
  EXPECT_EQ(f.p.fwFilter.acc, 0);
  EXPECT_EQ(f.p.fwController.integral, 0);
  EXPECT_EQ(f.p.fwController.lowerLimit, -0x40000000);
  EXPECT_EQ(f.p.fwController.limitFlag, 1);
  EXPECT_EQ(f.p.fwFilter.windowShift, 3);
}

// ---- the field-weakening speed loop

TEST(PeltraFWSpeedLoop, F16RampStepsAndAmplitudeFeedTheWeakening) {
  F16 iq = 0, uqReq = 0, uqLim = 0x2000;
  PELTRA_FWSpeedLoopParams_F16 p{};
  p.speedController = {0x7FFF, 0, 4, 0, -0x4000, 0x4000, 0, 0, 0};
  p.fwController = {0, 0, 0, 0, -0x4000, 0, 0, 0, 0};
  p.speedRamp = {0, 0x00010000, 0x00010000};
  p.iqFbck = &iq;
  p.uqReq = &uqReq;
  p.uqLim = &uqLim;
  OXLEN_Vector2_F16 v{};
  for (F16 step = 1; step <= 3; ++step) {
    PELTRA_FWSpeedLoopDebug_F16(0x2000, 0, &v, &p);
    EXPECT_EQ(p.debugSpeedReq, step);
    EXPECT_EQ(p.debugSpeedError, step);
    EXPECT_EQ(p.debugSpeedFilt, 0);
    EXPECT_EQ(p.debugCurrentAmp, step * 16);  // kp just below 1, x 2^4, rounded to Q15
    EXPECT_EQ(p.debugFwAngle, 0x4000);
    EXPECT_NEAR(v.second, p.debugCurrentAmp, 1);
  }
}

// The Debug forms compute what the plain forms compute.
TEST(PeltraFWSpeedLoop, DebugFormMatchesThePlainForm) {
  float iq = 0.1f, uqReq = 0.5f, uqLim = 0.45f;
  PELTRA_FWSpeedLoopParams_FLT plain{};
  plain.speedFilter.windowFactor = 0.25f;
  plain.fwFilter.windowFactor = 0.5f;
  plain.speedController = {2.0f, 0.01f, -0.5f, 0.5f, 0, 0, 0};
  plain.fwController = {0.5f, 0.05f, -1.2f, 0, 0, 0, 0};
  plain.speedRamp = {0, 0.01f, 0.01f};
  plain.iqFbck = &iq;
  plain.uqReq = &uqReq;
  plain.uqLim = &uqLim;
  plain.fwGain = 0.3f;
  PELTRA_FWSpeedLoopParams_FLT debug = plain;
  OXLEN_Vector2_FLT a{}, b{};
  for (int k = 0; k < 200; ++k) {
    float cmd = k < 100 ? 0.6f : -0.2f, meas = 0.002f * k;
    PELTRA_FWSpeedLoop_FLT(cmd, meas, &a, &plain);
    PELTRA_FWSpeedLoopDebug_FLT(cmd, meas, &b, &debug);
    ASSERT_EQ(a.first, b.first) << k;
    ASSERT_EQ(a.second, b.second) << k;
  }
  EXPECT_EQ(plain.fwController.integral, debug.fwController.integral);
  EXPECT_EQ(debug.debugCos * std::abs(debug.debugCurrentAmp), b.first);
  EXPECT_LT(b.first, 0.0f);  // the voltage margin is negative: the field is weakened
}

TEST(PeltraFWSpeedLoop, InitAndSetStateCoverBothFiltersAndControllers) {
  PELTRA_FWSpeedLoopParams_F32 p{};
  p.speedFilter.windowShift = 2;
  p.fwFilter.windowShift = 5;
  p.speedController = {0, 0, 0, 0, -0x100, 0x100, 0, 9, 0};
  p.fwController = {0, 0, 0, 0, -0x100, 0, 0, 9, 0};
  PELTRA_FWSpeedLoopSetState_F32(0x02000000, 0x03000000, 0x7000, -0x7000, 0x1234000, &p);
  EXPECT_EQ(p.speedController.integral, 0x7000);
  EXPECT_EQ(p.fwController.integral, -0x7000);
  EXPECT_EQ(p.speedController.prevError, 0);
  EXPECT_EQ(p.fwController.prevError, 0);
  EXPECT_EQ(p.speedRamp.state, 0x1234000);
  RUNDA_FilterMAParams_F32 speedFilter = p.speedFilter, fwFilter = p.fwFilter;
  EXPECT_EQ(RUNDA_FilterMA_F32(0x02000000, &speedFilter), 0x02000000);
  EXPECT_EQ(RUNDA_FilterMA_F32(0x03000000, &fwFilter), 0x03000000);
  PELTRA_FWSpeedLoopInit_F32(&p);
  EXPECT_EQ(p.speedFilter.acc, 0);
  EXPECT_EQ(p.fwFilter.acc, 0);
  EXPECT_EQ(p.speedController.integral, 0);
  EXPECT_EQ(p.fwController.integral, 0);
  EXPECT_EQ(p.speedRamp.state, 0);
  EXPECT_EQ(p.fwFilter.windowShift, 5);
}

}  // namespace
