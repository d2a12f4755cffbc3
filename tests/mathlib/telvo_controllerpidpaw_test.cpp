// The parallel PID controller with anti-windup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "telvo_controller_reference.h"
#include "telvo_controllerpidpaw.h"

namespace {

// The offsets pin the field order that the brace initialisers below rely on, and the padding. In
// F32, four 4-byte gains end at 16 and three 2-byte shifts at 22, so two bytes of padding put
// lowerLimit at 24.
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, derivFilter) == 12);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, kpShift) == 16);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, kdShift) == 20);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, lowerLimit) == 24);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, integral) == 32);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, derivative) == 36);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, prevError) == 40);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F32, limitFlag) == 44);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F16, kpShift) == 8);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F16, lowerLimit) == 14);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F16, upperLimit) == 16);
// upperLimit ends at 18, and the 32-bit integral needs a multiple of 4, hence 20.
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F16, integral) == 20);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F16, derivative) == 24);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F16, prevError) == 26);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_F16, limitFlag) == 28);
// The float struct has no shifts, so the limits follow the four gains directly.
static_assert(offsetof(TELVO_ControllerPIDpAWParams_FLT, lowerLimit) == 16);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_FLT, derivative) == 28);
static_assert(offsetof(TELVO_ControllerPIDpAWParams_FLT, limitFlag) == 36);

// Fills the library struct and the model from the same draws, so both start a step in the same
// state. Braced lists evaluate left to right, which keeps the sequence of draws fixed. The flag
// starts at 7, a value no step writes, so a step that leaves the flag alone shows up as a
// mismatch.
template <class Lib>
void random_pid(sweep::Picker& pick, int bits, Lib& lib, ref::PID& m) {
  // The F16 model shifts by one more than the stored shift, so 30 there reaches the same 31 as in
  // F32.
  int top = bits == 16 ? 30 : 31;
  m = {pick.pick(bits),
       pick.pick(bits),
       pick.pick(bits),
       pick.pick(bits),
       pick.in(-32, top),
       pick.in(-32, top),
       pick.in(-32, top),
       pick.pick(bits),
       pick.pick(bits),
       pick.pick(32),
       pick.pick(bits),
       pick.pick(bits),
       7};
  // When the draw is 0 the limits stay as they came, so inverted pairs are compared as well.
  if (pick.in(0, 3) != 0 && m.lowerLimit > m.upperLimit) std::swap(m.lowerLimit, m.upperLimit);
  using T = decltype(lib.kp);
  // T is the type of the gains, int32_t or int16_t; the integral is 32 bits wide in both.
  lib = {static_cast<T>(m.kp),
         static_cast<T>(m.ki),
         static_cast<T>(m.kd),
         static_cast<T>(m.derivFilter),
         static_cast<int16_t>(m.kpShift),
         static_cast<int16_t>(m.kiShift),
         static_cast<int16_t>(m.kdShift),
         static_cast<T>(m.lowerLimit),
         static_cast<T>(m.upperLimit),
         static_cast<int32_t>(m.integral),
         static_cast<T>(m.derivative),
         static_cast<T>(m.prevError),
         7};
}

// Compares the four fields a step writes. Gains, shifts and limits are not checked here.
template <class Lib>
bool same_state(const Lib& lib, const ref::PID& m) {
  return lib.integral == m.integral && lib.derivative == m.derivative && lib.prevError == m.prevError &&
         lib.limitFlag == m.limitFlag;
}

TEST(ControllerPIDpAW, MatchesReferenceOverRandomGainsShiftsLimitsAndStates) {
  // The fixed seed makes a failure repeatable, but adding or reordering draws changes every case
  // after it.
  sweep::Picker pick(0x504944);
  sweep::Failures failures;
  // Each pass draws a fresh state and runs a single call per format. The random integral,
  // derivative and prevError stand in for a history of earlier calls.
  for (int step = 0; step < 200000; ++step) {
    TELVO_ControllerPIDpAWParams_F32 l32;
    ref::PID m32;
    random_pid(pick, 32, l32, m32);
    int64_t e = pick.pick(32);
    int64_t got = TELVO_ControllerPIDpAW_F32(static_cast<int32_t>(e), &l32), want = ref::pid_f32(m32, e);
    // A state mismatch alone also counts; the message then shows two equal outputs.
    if (got != want || !same_state(l32, m32))
      failures.add("F32 e " + sweep::hex(e, 32) + ": " + sweep::hex(got, 32) + " want " +
                   sweep::hex(want, 32));

    TELVO_ControllerPIDpAWParams_F16 l16;
    ref::PID m16;
    random_pid(pick, 16, l16, m16);
    e = pick.pick(16);
    got = TELVO_ControllerPIDpAW_F16(static_cast<int16_t>(e), &l16);
    want = ref::pid_f16(m16, e);
    if (got != want || !same_state(l16, m16))
      failures.add("F16 e " + sweep::hex(e, 16) + ": " + sweep::hex(got, 16) + " want " +
                   sweep::hex(want, 16));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

// Only one gain active, full-range limits: the output is that term.
TEST(ControllerPIDpAW, EachTermIsOneScaledProduct) {
  TELVO_ControllerPIDpAWParams_F32 p{INT32_MIN, 0, 0, 0, 0, 0, 0, INT32_MIN, INT32_MAX, 0, 0, 0, 0};
  EXPECT_EQ(TELVO_ControllerPIDpAW_F32(INT32_MIN, &p), INT32_MAX);  // (-1 x -1) >> 31 clamped
  // The clamped output equals upperLimit, and a value on a limit is flagged.
  EXPECT_EQ(p.limitFlag, 1);
  p = {0x40000000, 0, 0, 0, 1, 0, 0, INT32_MIN, INT32_MAX, 0, 0, 0, 0};
  EXPECT_EQ(TELVO_ControllerPIDpAW_F32(0x40000000, &p), 0x40000000);  // 0.5 x 0.5 x 2
  EXPECT_EQ(p.limitFlag, 0);

  // The integral gain multiplies the sum of both errors in one product.
  p = {0, 0x40000000, 0, 0, 0, 0, 0, INT32_MIN, INT32_MAX, 0x100, 0, 0x20000000, 0};
  TELVO_ControllerPIDpAW_F32(0x20000000, &p);
  // 0x20000000 + 0x20000000 = 0x40000000, times 0.5 is 0x20000000, added to the 0x100 already
  // stored.
  EXPECT_EQ(p.integral, 0x100 + 0x20000000);

  // Derivative: Kd (e - prevError) + derivFilter D, where the filter product
  // truncates and wraps (-1 x -1 gives -1.0).
  p = {0, 0, 0x40000000, INT32_MIN, 0, 0, 0, INT32_MIN, INT32_MAX, 0, INT32_MIN, 0x10000000, 0};
  TELVO_ControllerPIDpAW_F32(0x30000000, &p);
  // The error change 0x20000000 times 0.5 gives 0x10000000, and the wrapped filter product adds
  // -2^31. The sum fits 32 bits, so no clamp acts.
  EXPECT_EQ(p.derivative, 0x10000000 - INT32_MAX - 1);
  EXPECT_EQ(p.prevError, 0x30000000);
}

TEST(ControllerPIDpAW, F16StoresTheRoundedDerivativeButUsesTheUnroundedOne) {
  // Derivative 3 x kd x 2^(kdShift+1) = 0x18000 (1.5 LSB of Q15), proportional
  // part -0x8000 (-0.5 LSB). The output rounds their Q31 sum, 1 LSB; with the
  // stored, rounded derivative (2 LSB) it would be 2.
  TELVO_ControllerPIDpAWParams_F16 p{-0x1000, 0, 0x2000, 0, 0, 0, 1, INT16_MIN, INT16_MAX, 0, 0, 1, 0};
  EXPECT_EQ(TELVO_ControllerPIDpAW_F16(4, &p), 1);
  // The tie rounds up: 0x18000 + 0x8000 = 0x20000, whose upper half is 2.
  EXPECT_EQ(p.derivative, 2);
  // derivFilter 0 and no change of the error: the derivative part is 0.
  EXPECT_EQ(TELVO_ControllerPIDpAW_F16(4, &p), 0);
  // With no derivative, the output above was the proportional part alone: -0x8000, half an LSB
  // below zero, which rounds up to 0.
  EXPECT_EQ(p.derivative, 0);
}

// A gain of 0.5 with kpShift 1 passes the error through unchanged, so the first four rows compare
// the error itself with the limits. The last row doubles -1 x INT32_MAX, which saturates to
// INT32_MIN and so lands on the lower limit.
TEST(ControllerPIDpAW, OutputOnOrBeyondALimitIsFlagged) {
  struct Row {
    int32_t kp;
    int32_t error, lower, upper, output;
    int16_t flag;
  } rows[] = {
      {0x40000000, 0x10000000, -0x10000000, 0x10000000, 0x10000000, 1},  // exactly on a limit
      {0x40000000, -0x10000000, -0x10000000, 0x10000000, -0x10000000, 1},
      {0x40000000, 0x08000000, -0x10000000, 0x10000000, 0x08000000, 0},
      {0x40000000, 0x20000000, -0x10000000, 0x10000000, 0x10000000, 1},
      {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 1},  // saturated at the format's range
  };
  for (const auto& row : rows) {
    TELVO_ControllerPIDpAWParams_F32 p{row.kp, 0, 0, 0, 1, 0, 0, row.lower, row.upper, 0, 0, 0, 7};
    EXPECT_EQ(TELVO_ControllerPIDpAW_F32(row.error, &p), row.output) << std::hex << row.error;
    EXPECT_EQ(p.limitFlag, row.flag);
  }
}

// lowerLimit > upperLimit (0.25 > 0.125): the integral clamp's first test
// decides. F32 and F16 test the lower limit first, FLT the upper one.
TEST(ControllerPIDpAW, InvertedLimitsFollowTheClampingOrder) {
  // The formats part at 0.2 and 0.125. For 0.2, the lower test first gives 0.25 and the upper test
  // first gives 0.125. At 0.125, exactly the upper limit, FLT is expected to stop there and not go
  // on to the lower test.
  struct Row {
    double integral;
    double f32, flt;
  } rows[] = {{0.5, 0.125, 0.125},  {0.25, 0.125, 0.125}, {0.2, 0.25, 0.125},
              {0.125, 0.25, 0.125}, {0.0, 0.25, 0.25},    {-0.5, 0.25, 0.25}};
  for (const auto& row : rows) {
    // The argument must stay below 1.0, since 2^31 does not fit int32_t.
    auto q31 = [](double v) { return static_cast<int32_t>(std::ldexp(v, 31)); };
    TELVO_ControllerPIDpAWParams_F32 p{0, 0, 0, 0, 0, 0, 0, q31(0.25), q31(0.125), q31(row.integral),
                                       0, 0, 0};
    // All gains and errors are zero, so the step does nothing to the preset integral except clamp
    // it.
    TELVO_ControllerPIDpAW_F32(0, &p);
    EXPECT_EQ(p.integral, q31(row.f32)) << row.integral;
    TELVO_ControllerPIDpAWParams_F16 h{0, 0, 0, 0, 0, 0, 0, 0x2000, 0x1000, q31(row.integral), 0, 0, 0};
    TELVO_ControllerPIDpAW_F16(0, &h);
    // The F16 limits 0x2000 and 0x1000 are 0.25 and 0.125 in Q15, and the integral is Q31, so the
    // F32 expectation holds here too.
    EXPECT_EQ(h.integral, q31(row.f32)) << row.integral;
    TELVO_ControllerPIDpAWParams_FLT f{0, 0, 0, 0, 0.25f, 0.125f, static_cast<float>(row.integral), 0, 0, 0};
    TELVO_ControllerPIDpAW_FLT(0.0f, &f);
    EXPECT_EQ(f.integral, static_cast<float>(row.flt)) << row.integral;
  }
}

TEST(ControllerPIDpAW, ErrorSumProductWrapsOnlyForMinusOneGains) {
  // ki = -1 with both errors -1: (e + prevError) x ki = 2^63 wraps to -2^63
  // (F32), 2^31 to -2^31 (F16); the integral lands on the lower limit.
  TELVO_ControllerPIDpAWParams_F32 p{0,           INT32_MIN,  0, 0, 0,         0, 0,
                                     -0x40000000, 0x40000000, 0, 0, INT32_MIN, 0};
  TELVO_ControllerPIDpAW_F32(INT32_MIN, &p);
  // The wrapped product, floored by 2^31, is -2^32, far below the lower limit. Without the wrap it
  // would be +2^32 and the integral would end on the upper limit.
  EXPECT_EQ(p.integral, -0x40000000);
  TELVO_ControllerPIDpAWParams_F16 h{0, INT16_MIN, 0, 0, 0, 0, 0, -0x4000, 0x4000, 0, 0, INT16_MIN, 0};
  TELVO_ControllerPIDpAW_F16(INT16_MIN, &h);
  EXPECT_EQ(h.integral, -0x40000000);
}

TEST(ControllerPIDpAW, InitAndSetStateKeepGainsLimitsAndFlag) {
  TELVO_ControllerPIDpAWParams_F16 h{1, 2, 3, 4, 5, 6, 7, -0x1000, 0x1000, 9, 10, 11, 1};
  TELVO_ControllerPIDpAWSetState_F16(0x7000, &h);
  // The Q15 argument is clamped to 0x1000 and stored as Q31, 0x1000 x 65536.
  EXPECT_EQ(h.integral, 0x10000000);
  EXPECT_EQ(h.derivative, 0);
  EXPECT_EQ(h.prevError, 0);
  EXPECT_EQ(h.limitFlag, 1);
  TELVO_ControllerPIDpAWSetState_F16(-0x7000, &h);
  EXPECT_EQ(h.integral, -0x10000000);
  TELVO_ControllerPIDpAWInit_F16(&h);
  EXPECT_EQ(h.integral, 0);
  // One sum covers a shift, a limit and the flag, each of which must have survived both calls.
  EXPECT_EQ(h.kdShift + h.upperLimit + h.limitFlag, 7 + 0x1000 + 1);

  // Both limits are above zero, so even a state of 0 is raised, to the lower limit.
  TELVO_ControllerPIDpAWParams_F32 p{1, 2, 3, 4, 5, 6, 7, 0x100, 0x200, 9, 10, 11, 0};
  TELVO_ControllerPIDpAWSetState_F32(0x150, &p);
  EXPECT_EQ(p.integral, 0x150);
  TELVO_ControllerPIDpAWSetState_F32(0x300, &p);
  EXPECT_EQ(p.integral, 0x200);
  TELVO_ControllerPIDpAWSetState_F32(0, &p);
  EXPECT_EQ(p.integral, 0x100);
  TELVO_ControllerPIDpAWParams_FLT f{1, 2, 3, 4, -1, 1, 9, 10, 11, 1};
  TELVO_ControllerPIDpAWSetState_FLT(5.0f, &f);
  EXPECT_EQ(f.integral, 1.0f);
  TELVO_ControllerPIDpAWInit_FLT(&f);
  EXPECT_EQ(f.integral + f.derivative + f.prevError, 0.0f);
  EXPECT_EQ(f.limitFlag, 1);
}

TEST(ControllerPIDpAWFlt, FilteredDerivativeAndClampedIntegral) {
  // One struct runs through all the calls, so each expectation depends on the state left by the
  // call before. The values are sums of powers of two, exact in float, which is why EXPECT_EQ can
  // be used.
  TELVO_ControllerPIDpAWParams_FLT p{1.0f, 0.25f, 2.0f, 0.5f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0};
  // e = 0.25: I = 0.0625, D = 0.5, output 0.25 + 0.0625 + 0.5.
  EXPECT_EQ(TELVO_ControllerPIDpAW_FLT(0.25f, &p), 0.8125f);
  EXPECT_EQ(p.derivative, 0.5f);
  // e = 0.25 again: I = 0.1875, D = 0 + 0.5 x 0.5.
  EXPECT_EQ(TELVO_ControllerPIDpAW_FLT(0.25f, &p), 0.6875f);
  EXPECT_EQ(p.derivative, 0.25f);
  EXPECT_EQ(p.limitFlag, 0);
  // The integral goes 0.375, 0.625, 0.875 and then stops at 1.0 instead of growing for the
  // remaining steps. With the proportional 0.5 on top, the output is beyond its limit.
  for (int k = 0; k < 20; ++k) TELVO_ControllerPIDpAW_FLT(0.5f, &p);
  EXPECT_EQ(p.integral, 1.0f);
  EXPECT_EQ(p.limitFlag, 1);
}

}  // namespace
