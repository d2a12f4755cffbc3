// The speed and current loops: what they add to their embedded controller,
// filter and ramp (the F16 ramp in Q31, the debug fields, the unclamped
// presets, the limits rewritten from the bus voltage), and the float current
// loop's q limit, which must never become NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "kora.h"
#include "peltra_currentloop.h"
#include "peltra_speedloop.h"

namespace {

// The loops embed whole structures that the simulation blocks fill field by field.
static_assert(offsetof(PELTRA_SpeedLoopParams_F32, speedController) == sizeof(RUNDA_FilterMAParams_F32));
static_assert(offsetof(PELTRA_SpeedLoopParams_F16, speedRamp) ==
              offsetof(PELTRA_SpeedLoopParams_F16, speedController) +
                  sizeof(TELVO_ControllerPIpAWParams_F16));
static_assert(sizeof(PELTRA_SpeedLoopParams_F16{}.speedRamp.state) == 4);
static_assert(offsetof(PELTRA_CurrentLoopParams_F32, controllerQ) == sizeof(TELVO_ControllerPIrAWParams_F32));

PELTRA_SpeedLoopParams_F16 speed_loop_f16() {
  PELTRA_SpeedLoopParams_F16 p{};
  p.speedFilter.windowShift = 0;  // the filter passes its input
  p.speedController = {0x4000, 0x0100, 0, 0, -0x2000, 0x2000, 0, 0, 0};
  p.speedRamp = {0, 0x00010000, 0x00010000};
  return p;
}

TEST(PeltraSpeedLoop, F16RampMovesOneQ15StepPerCall) {
  PELTRA_SpeedLoopParams_F16 p = speed_loop_f16();
  OXLEN_Vector2_F16 out{0x1234, 0};
  for (F16 step = 1; step <= 4; ++step) {
    PELTRA_SpeedLoopDebug_F16(0x1000, 0, &out, &p);
    EXPECT_EQ(p.debugSpeedReq, step);
    EXPECT_EQ(p.speedRamp.state, step * 0x10000);
    EXPECT_EQ(p.debugSpeedFilt, 0);
    EXPECT_EQ(p.debugSpeedError, step);
  }
  EXPECT_EQ(out.first, 0x1234);  // the d command is the caller's
  EXPECT_GT(out.second, 0);
}

// The Debug form changes nothing but the debug fields.
TEST(PeltraSpeedLoop, DebugFormComputesTheSameAsThePlainForm) {
  PELTRA_SpeedLoopParams_F32 plain{};
  plain.speedFilter.windowShift = 3;
  plain.speedController = {0x30000000, 0x01000000, 1, -2, -0x20000000, 0x20000000, 0, 0, 0};
  plain.speedRamp = {0, 0x00800000, 0x00400000};
  PELTRA_SpeedLoopParams_F32 debug = plain;
  OXLEN_Vector2_F32 a{7, 0}, b{7, 0};
  for (int k = 0; k < 300; ++k) {
    F32 cmd = k < 150 ? 0x30000000 : -0x10000000, meas = (k * 0x00300000) % 0x20000000;
    PELTRA_SpeedLoop_F32(cmd, meas, &a, &plain);
    PELTRA_SpeedLoopDebug_F32(cmd, meas, &b, &debug);
    ASSERT_EQ(a.second, b.second) << k;
    ASSERT_EQ(debug.debugSpeedError, KORA_SubSat_F32(debug.debugSpeedReq, debug.debugSpeedFilt));
    ASSERT_EQ(debug.debugSpeedReq, debug.speedRamp.state);
  }
  EXPECT_EQ(plain.speedController.integral, debug.speedController.integral);
  EXPECT_EQ(plain.speedFilter.acc, debug.speedFilter.acc);
  EXPECT_EQ(a.first, 7);
}

TEST(PeltraSpeedLoop, SetStatePresetsUnclampedAndInitClears) {
  PELTRA_SpeedLoopParams_F32 p{};
  p.speedFilter.windowShift = 4;
  p.speedController = {0x40000000, 0, 0, 0, -0x10000000, 0x10000000, 0, 0x1234, 1};
  p.speedRamp = {0, 0x100, 0x100};
  PELTRA_SpeedLoopSetState_F32(0x01000000, 0x40000000, 0x01000000, &p);
  EXPECT_EQ(p.speedController.integral, 0x40000000);  // beyond the upper limit, kept
  EXPECT_EQ(p.speedController.prevError, 0);
  EXPECT_EQ(p.speedRamp.state, 0x01000000);
  OXLEN_Vector2_F32 out{};
  PELTRA_SpeedLoopDebug_F32(0x01000000, 0x01000000, &out, &p);
  EXPECT_EQ(p.debugSpeedFilt, 0x01000000);  // the preset filter passes the value on
  EXPECT_EQ(p.debugSpeedError, 0);
  EXPECT_EQ(p.speedController.integral, 0x10000000);  // the next call clamps
  EXPECT_EQ(out.second, 0x10000000);
  EXPECT_EQ(p.speedController.limitFlag, 1);

  PELTRA_SpeedLoopInit_F32(&p);
  EXPECT_EQ(p.speedFilter.acc, 0);
  EXPECT_EQ(p.speedController.integral, 0);
  EXPECT_EQ(p.speedRamp.state, 0);
  EXPECT_EQ(p.speedController.kp, 0x40000000);
  EXPECT_EQ(p.speedController.upperLimit, 0x10000000);
  EXPECT_EQ(p.speedController.limitFlag, 1);
  EXPECT_EQ(p.speedFilter.windowShift, 4);

  PELTRA_SpeedLoopParams_F16 q = speed_loop_f16();
  q.speedFilter.windowShift = 2;
  PELTRA_SpeedLoopSetState_F16(0x0800, 0x7000, 0x12345678, &q);
  EXPECT_EQ(q.speedController.integral, 0x70000000);
  EXPECT_EQ(q.speedRamp.state, 0x12345678);
  EXPECT_EQ(RUNDA_FilterMA_F16(0x0800, &q.speedFilter), 0x0800);
}

// ---- current loop

template <class Params, class Vector>
struct CurrentLoopFixture {
  Vector req{}, meas{};
  Params p{};
  CurrentLoopFixture() {
    p.currentReq = &req;
    p.currentMeas = &meas;
  }
};

TEST(PeltraCurrentLoop, LimitsComeFromTheBusVoltageOnEveryCall) {
  CurrentLoopFixture<PELTRA_CurrentLoopParams_F32, OXLEN_Vector2_F32> f;
  f.p.controllerD = {0x20000000, -0x1F000000, 0x12345678, 0, 5, 7, 0};
  f.p.controllerQ = {0x20000000, -0x1F000000, 0, 0, 5, 7, 0};
  OXLEN_Vector2_F32 out;
  PELTRA_CurrentLoop_F32(INT32_MAX, &out, &f.p);
  EXPECT_EQ(f.p.controllerD.upperLimit, 0x49E69D15);
  EXPECT_EQ(f.p.controllerD.lowerLimit, -0x49E69D15);
  // Equal currents: the d output is the accumulator, clamped to the new limit.
  EXPECT_EQ(out.first, 0x12345678);
  // The q limit is what remains of the circle, to the root's precision.
  double l = 0x49E69D15 / 0x1p31, d = 0x12345678 / 0x1p31;
  EXPECT_NEAR(f.p.controllerQ.upperLimit / 0x1p31, std::sqrt(l * l - d * d), 1e-4);
  EXPECT_EQ(f.p.controllerQ.lowerLimit, -f.p.controllerQ.upperLimit);
}

TEST(PeltraCurrentLoop, ZeroBusVoltageGivesZeroLimitsAndOutputs) {
  CurrentLoopFixture<PELTRA_CurrentLoopParams_F32, OXLEN_Vector2_F32> f32;
  f32.p.controllerD = {0x10000000, 0, 0, 0, 0, 0, 1};
  f32.p.controllerQ = f32.p.controllerD;
  f32.req = {0x10000000, -0x10000000};
  PELTRA_CurrentLoopSetState_F32(0x40000000, -0x40000000, &f32.p);
  EXPECT_EQ(f32.p.controllerD.acc, 0x20000000);  // v >> shift, unclamped
  OXLEN_Vector2_F32 out32{1, 1};
  PELTRA_CurrentLoop_F32(0, &out32, &f32.p);
  EXPECT_EQ(out32.first, 0);
  EXPECT_EQ(out32.second, 0);
  EXPECT_EQ(f32.p.controllerQ.upperLimit, 0);
  EXPECT_EQ(f32.p.controllerQ.lowerLimit, 0);

  CurrentLoopFixture<PELTRA_CurrentLoopParams_F16, OXLEN_Vector2_F16> f16;
  f16.p.controllerD = {0x1000, 0, 0, 0, 0, 0, 2};
  f16.p.controllerQ = f16.p.controllerD;
  f16.req = {0x1000, -0x1000};
  PELTRA_CurrentLoopSetState_F16(0x4000, -0x4000, &f16.p);
  EXPECT_EQ(f16.p.controllerD.acc, 0x10000000);  // (v x 65536) >> shift
  OXLEN_Vector2_F16 out16{1, 1};
  PELTRA_CurrentLoop_F16(0, &out16, &f16.p);
  EXPECT_EQ(out16.first, 0);
  EXPECT_EQ(out16.second, 0);

  CurrentLoopFixture<PELTRA_CurrentLoopParams_FLT, OXLEN_Vector2_FLT> ff;
  ff.p.controllerD = {0.5f, 0, 0, 0, 0, 0};
  ff.p.controllerQ = ff.p.controllerD;
  ff.req = {0.5f, -0.5f};
  PELTRA_CurrentLoopSetState_FLT(0.7f, -0.7f, &ff.p);
  OXLEN_Vector2_FLT outf{1, 1};
  PELTRA_CurrentLoop_FLT(0, &outf, &ff.p);
  EXPECT_EQ(outf.first, 0.0f);
  EXPECT_EQ(outf.second, 0.0f);
}

// A d voltage at its limit leaves no q voltage: the root of a value at or
// below zero is 0.
TEST(PeltraCurrentLoop, DVoltageAtItsLimitLeavesNoQVoltage) {
  CurrentLoopFixture<PELTRA_CurrentLoopParams_F32, OXLEN_Vector2_F32> f32;
  f32.p.controllerD = {0x7FFFFFFF, 0, 0, 0, 0, 0, 0};
  f32.p.controllerQ = f32.p.controllerD;
  f32.req = {0x40000000, 0x40000000};
  OXLEN_Vector2_F32 out32;
  PELTRA_CurrentLoop_F32(0x40000000, &out32, &f32.p);
  EXPECT_EQ(out32.first, f32.p.controllerD.upperLimit);
  EXPECT_EQ(f32.p.controllerQ.upperLimit, 0);
  EXPECT_EQ(out32.second, 0);

  CurrentLoopFixture<PELTRA_CurrentLoopParams_F16, OXLEN_Vector2_F16> f16;
  f16.p.controllerD = {0x7FFF, 0, 0, 0, 0, 0, 0};
  f16.p.controllerQ = f16.p.controllerD;
  f16.req = {0x4000, 0x4000};
  OXLEN_Vector2_F16 out16;
  PELTRA_CurrentLoop_F16(0x4000, &out16, &f16.p);
  EXPECT_EQ(out16.first, f16.p.controllerD.upperLimit);
  EXPECT_EQ(f16.p.controllerQ.upperLimit, 0);
  EXPECT_EQ(out16.second, 0);
}

// The float q limit is the root of L x L - Ud x Ud. Where that difference
// cannot be formed (here both squares overflow, inf - inf; on cores that fuse
// the products, the rounding error of L x L when Ud = L) the limit is 0: a
// NaN limit would pass the controller's comparisons and stay in its
// accumulator for good.
TEST(PeltraCurrentLoop, FloatQLimitIsNeverNaN) {
  CurrentLoopFixture<PELTRA_CurrentLoopParams_FLT, OXLEN_Vector2_FLT> f;
  f.p.controllerD = {1.0f, 0, 0, 0, 0, 0};
  f.p.controllerQ = f.p.controllerD;
  f.req = {std::numeric_limits<float>::max(), 0.25f};
  OXLEN_Vector2_FLT out;
  PELTRA_CurrentLoop_FLT(1e30f, &out, &f.p);
  EXPECT_EQ(out.first, f.p.controllerD.upperLimit);
  EXPECT_EQ(f.p.controllerQ.upperLimit, 0.0f);
  EXPECT_EQ(out.second, 0.0f);
  EXPECT_FALSE(std::isnan(f.p.controllerQ.acc));

  // Back at a normal bus voltage the q axis works again.
  f.req = {0.0f, 0.25f};
  PELTRA_CurrentLoopSetState_FLT(0.0f, 0.0f, &f.p);
  PELTRA_CurrentLoop_FLT(1.0f, &out, &f.p);
  EXPECT_FLOAT_EQ(f.p.controllerQ.upperLimit, 0.57735026f);
  EXPECT_FLOAT_EQ(out.second, 0.25f);

  // Ud exactly at L, many bus voltages: the limit is 0 or positive, never NaN.
  for (float bus = 0.01f; bus < 2.0f; bus *= 1.01f) {
    f.req = {1e9f, 0.1f};
    PELTRA_CurrentLoop_FLT(bus, &out, &f.p);
    ASSERT_EQ(f.p.controllerQ.upperLimit, 0.0f) << bus;
    ASSERT_FALSE(std::isnan(out.second)) << bus;
  }
}

}  // namespace
