// The parallel PI controllers with and without anti-windup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "telvo_controller_reference.h"
#include "telvo_controllerpip.h"
#include "telvo_controllerpipaw.h"

namespace {

// The structures are filled field by field by the simulation blocks and
// embedded in the control loops: their layout is part of the interface.
static_assert(offsetof(TELVO_ControllerPIpParams_F32, kpShift) == 8);
static_assert(offsetof(TELVO_ControllerPIpParams_F32, kiShift) == 10);
static_assert(offsetof(TELVO_ControllerPIpParams_F32, integral) == 12);
static_assert(offsetof(TELVO_ControllerPIpParams_F32, prevError) == 16);
static_assert(offsetof(TELVO_ControllerPIpParams_F16, ki) == 2);
static_assert(offsetof(TELVO_ControllerPIpParams_F16, kiShift) == 6);
static_assert(offsetof(TELVO_ControllerPIpParams_F16, integral) == 8);
static_assert(offsetof(TELVO_ControllerPIpParams_F16, prevError) == 12);
static_assert(offsetof(TELVO_ControllerPIpParams_FLT, integral) == 8);
static_assert(offsetof(TELVO_ControllerPIpParams_FLT, prevError) == 12);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F32, lowerLimit) == 12);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F32, upperLimit) == 16);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F32, integral) == 20);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F32, prevError) == 24);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F32, limitFlag) == 28);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F16, lowerLimit) == 8);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F16, upperLimit) == 10);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F16, integral) == 12);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F16, prevError) == 16);
static_assert(offsetof(TELVO_ControllerPIpAWParams_F16, limitFlag) == 18);
static_assert(offsetof(TELVO_ControllerPIpAWParams_FLT, lowerLimit) == 8);
static_assert(offsetof(TELVO_ControllerPIpAWParams_FLT, integral) == 16);
static_assert(offsetof(TELVO_ControllerPIpAWParams_FLT, limitFlag) == 24);

constexpr int kSteps = 200000;

// Random gains, shifts and states; for AW limits in either order, often
// inverted, so that both clamping orders are exercised.
template <class Lib, class Model>
void random_parallel(sweep::Picker& pick, int bits, Lib& lib, Model& model) {
  model.kp = pick.pick(bits);
  model.ki = pick.pick(bits);
  model.kpShift = pick.in(-15, 15);
  model.kiShift = pick.in(-31, 31);
  model.integral = pick.pick(32);
  model.prevError = pick.pick(bits);
  lib.kp = static_cast<decltype(lib.kp)>(model.kp);
  lib.ki = static_cast<decltype(lib.ki)>(model.ki);
  lib.kpShift = static_cast<int16_t>(model.kpShift);
  lib.kiShift = static_cast<int16_t>(model.kiShift);
  lib.integral = static_cast<int32_t>(model.integral);
  lib.prevError = static_cast<decltype(lib.prevError)>(model.prevError);
}

template <class Lib>
void random_limits(sweep::Picker& pick, int bits, Lib& lib, ref::PIpAW& model) {
  model.lowerLimit = pick.pick(bits);
  model.upperLimit = pick.pick(bits);
  if (pick.in(0, 3) != 0 && model.lowerLimit > model.upperLimit)
    std::swap(model.lowerLimit, model.upperLimit);
  model.limitFlag = 7;
  lib.lowerLimit = static_cast<decltype(lib.lowerLimit)>(model.lowerLimit);
  lib.upperLimit = static_cast<decltype(lib.upperLimit)>(model.upperLimit);
  lib.limitFlag = 7;
}

TEST(ControllerPIp, MatchesReferenceOverRandomGainsShiftsAndStates) {
  sweep::Picker pick(0x5049);
  sweep::Failures failures;
  for (int step = 0; step < kSteps; ++step) {
    TELVO_ControllerPIpParams_F32 l32;
    ref::PIp m32;
    random_parallel(pick, 32, l32, m32);
    int64_t e = pick.pick(32);
    int64_t got = TELVO_ControllerPIp_F32(static_cast<int32_t>(e), &l32), want = ref::pip_f32(m32, e);
    if (got != want || l32.integral != m32.integral || l32.prevError != m32.prevError)
      failures.add("F32 e " + sweep::hex(e, 32) + ": " + sweep::hex(got, 32) + " want " +
                   sweep::hex(want, 32));

    TELVO_ControllerPIpParams_F16 l16;
    ref::PIp m16;
    random_parallel(pick, 16, l16, m16);
    e = pick.pick(16);
    got = TELVO_ControllerPIp_F16(static_cast<int16_t>(e), &l16);
    want = ref::pip_f16(m16, e);
    if (got != want || l16.integral != m16.integral || l16.prevError != m16.prevError)
      failures.add("F16 e " + sweep::hex(e, 16) + ": " + sweep::hex(got, 16) + " want " +
                   sweep::hex(want, 16));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(ControllerPIpAW, MatchesReferenceOverRandomGainsLimitsAndStates) {
  sweep::Picker pick(0x5041);
  sweep::Failures failures;
  for (int step = 0; step < kSteps; ++step) {
    TELVO_ControllerPIpAWParams_F32 l32;
    ref::PIpAW m32;
    random_parallel(pick, 32, l32, m32);
    random_limits(pick, 32, l32, m32);
    int64_t e = pick.pick(32);
    int64_t got = TELVO_ControllerPIpAW_F32(static_cast<int32_t>(e), &l32), want = ref::pipaw_f32(m32, e);
    if (got != want || l32.integral != m32.integral || l32.prevError != m32.prevError ||
        l32.limitFlag != m32.limitFlag)
      failures.add("F32 e " + sweep::hex(e, 32) + ": " + sweep::hex(got, 32) + " want " +
                   sweep::hex(want, 32));

    TELVO_ControllerPIpAWParams_F16 l16;
    ref::PIpAW m16;
    random_parallel(pick, 16, l16, m16);
    random_limits(pick, 16, l16, m16);
    e = pick.pick(16);
    got = TELVO_ControllerPIpAW_F16(static_cast<int16_t>(e), &l16);
    want = ref::pipaw_f16(m16, e);
    if (got != want || l16.integral != m16.integral || l16.prevError != m16.prevError ||
        l16.limitFlag != m16.limitFlag)
      failures.add("F16 e " + sweep::hex(e, 16) + ": " + sweep::hex(got, 16) + " want " +
                   sweep::hex(want, 16));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(ControllerPIp, SaturatedProductsAndTrapezoidalIncrement) {
  // -1 x -1: the proportional product saturates, the halved integral product is 0x3FFFFFFF.
  TELVO_ControllerPIpParams_F32 c{INT32_MIN, INT32_MIN, 0, -1, 0, 0};
  EXPECT_EQ(TELVO_ControllerPIp_F32(INT32_MIN, &c), INT32_MAX);
  EXPECT_EQ(c.integral, 0x3FFFFFFF);
  EXPECT_EQ(c.prevError, INT32_MIN);

  // 0.5 x (0.25 + 0.25) = 0.25 with kiShift 0; kiShift -1 adds the halved sum, -2 half of it.
  struct Row {
    int16_t kiShift;
    int32_t increment;
  } rows[] = {{0, 0x20000000}, {-1, 0x10000000}, {-2, 0x08000000}, {1, 0x40000000}};
  for (const auto& row : rows) {
    TELVO_ControllerPIpParams_F32 p{0, 0x40000000, 0, row.kiShift, 0x100, 0x20000000};
    TELVO_ControllerPIp_F32(0x20000000, &p);
    EXPECT_EQ(p.integral, 0x100 + row.increment) << "kiShift " << row.kiShift;
  }
}

TEST(ControllerPIp, F16OutputRoundsTheQ31Sum) {
  // With kp = 0 the output is the new integral rounded to Q15, ties up.
  struct Row {
    int32_t integral, output;
  } rows[] = {{0x00008000, 1},      {0x00007FFF, 0},      {-0x8000, 0},        {-0x8001, -1},
              {0x7FFF7FFF, 0x7FFF}, {0x7FFF8000, 0x7FFF}, {INT32_MAX, 0x7FFF}, {INT32_MIN, INT16_MIN}};
  for (const auto& row : rows) {
    TELVO_ControllerPIpParams_F16 c{0, 0, 0, 0, row.integral, 0};
    EXPECT_EQ(TELVO_ControllerPIp_F16(0, &c), row.output) << std::hex << row.integral;
  }
}

TEST(ControllerPIpAW, IntegralStopsAtTheLimitAndTheFlagShows) {
  // A growing error winds the integral up to upperLimit exactly and no further.
  TELVO_ControllerPIpAWParams_F32 c{0x08000000, 0x40000000, 0, 0, -0x20000000, 0x30000000, 0, 0, 0};
  int32_t output = 0;
  for (int k = 0; k < 20; ++k) output = TELVO_ControllerPIpAW_F32(0x20000000, &c);
  EXPECT_EQ(c.integral, 0x30000000);
  EXPECT_EQ(output, 0x30000000);
  EXPECT_EQ(c.limitFlag, 1);
  // A negative error brings it back off the limit at once, not after unwinding.
  output = TELVO_ControllerPIpAW_F32(-0x01000000, &c);
  EXPECT_LT(output, 0x30000000);
  EXPECT_EQ(c.limitFlag, 0);

  // The output lands exactly on a limit: still flagged.
  TELVO_ControllerPIpAWParams_F16 d{0, 0, 0, 0, -0x1000, 0x1000, 0x10000000, 0, 0};
  EXPECT_EQ(TELVO_ControllerPIpAW_F16(0, &d), 0x1000);
  EXPECT_EQ(d.limitFlag, 1);
  d.integral = -0x10000000;
  EXPECT_EQ(TELVO_ControllerPIpAW_F16(0, &d), -0x1000);
  EXPECT_EQ(d.limitFlag, 1);
}

// lowerLimit > upperLimit (0.25 > 0.125). The integral clamp leaves the
// integral on one of the limits; then F32 and FLT give upperLimit when the
// output before its limit reaches upperLimit and lowerLimit otherwise, while
// F16, whose lower bound comes last, always gives lowerLimit.
TEST(ControllerPIpAW, InvertedLimitsFollowTheClampingOrder) {
  struct Row {
    double error;  // the proportional part is half of it
    bool upper;    // F32 and FLT give upperLimit
  } rows[] = {{0.5, true}, {0.0, true}, {-0.25, true}, {-0.3, false}, {-0.5, false}, {-1.0, false}};
  for (const auto& row : rows) {
    int32_t e32 = static_cast<int32_t>(std::ldexp(row.error, 31));
    TELVO_ControllerPIpAWParams_F32 c{0x40000000, 0, 0, 0, 0x20000000, 0x10000000, 0, 0, 0};
    EXPECT_EQ(TELVO_ControllerPIpAW_F32(e32, &c), row.upper ? 0x10000000 : 0x20000000) << row.error;
    EXPECT_EQ(c.integral, 0x20000000);
    EXPECT_EQ(c.limitFlag, 1);
    TELVO_ControllerPIpAWParams_FLT f{0.5f, 0.0f, 0.25f, 0.125f, 0.0f, 0.0f, 0};
    EXPECT_EQ(TELVO_ControllerPIpAW_FLT(static_cast<float>(row.error), &f), row.upper ? 0.125f : 0.25f)
        << row.error;
    EXPECT_EQ(f.integral, 0.25f);
    EXPECT_EQ(f.limitFlag, 1);
    TELVO_ControllerPIpAWParams_F16 d{0x4000, 0, 0, 0, 0x2000, 0x1000, 0, 0, 0};
    EXPECT_EQ(TELVO_ControllerPIpAW_F16(static_cast<int16_t>(std::ldexp(row.error, 15)), &d), 0x2000);
    EXPECT_EQ(d.integral, 0x20000000);
    EXPECT_EQ(d.limitFlag, 1);
  }
}

TEST(ControllerPIp, InitAndSetStateTouchOnlyTheState) {
  TELVO_ControllerPIpParams_F16 a{11, 12, 3, -4, 99, 98};
  TELVO_ControllerPIpInit_F16(&a);
  EXPECT_EQ(a.integral, 0);
  EXPECT_EQ(a.prevError, 0);
  EXPECT_EQ(a.kp + a.ki + a.kpShift + a.kiShift, 11 + 12 + 3 - 4);
  TELVO_ControllerPIpSetState_F16(-0x1234, &a);
  EXPECT_EQ(a.integral, -0x1234 * 65536);
  TELVO_ControllerPIpParams_F32 b{1, 2, 3, 4, 5, 6};
  TELVO_ControllerPIpSetState_F32(-77, &b);
  EXPECT_EQ(b.integral, -77);
  EXPECT_EQ(b.prevError, 0);

  // SetState clamps to the limits, upper bound first; the flag is left alone.
  struct Row {
    int16_t value, lower, upper;
    int32_t integral;
  } rows[] = {{0x5000, -0x1000, 0x2000, 0x20000000},
              {-0x5000, -0x1000, 0x2000, -0x10000000},
              {0x0100, -0x1000, 0x2000, 0x01000000},
              {0x0100, 0x2000, 0x1000, 0x20000000}};
  for (const auto& row : rows) {
    TELVO_ControllerPIpAWParams_F16 c{0, 0, 0, 0, row.lower, row.upper, 5, 6, 1};
    TELVO_ControllerPIpAWSetState_F16(row.value, &c);
    EXPECT_EQ(c.integral, row.integral);
    EXPECT_EQ(c.prevError, 0);
    EXPECT_EQ(c.limitFlag, 1);
    TELVO_ControllerPIpAWParams_F32 d{0, 0, 0, 0, row.lower * 65536, row.upper * 65536, 5, 6, 1};
    TELVO_ControllerPIpAWSetState_F32(row.value * 65536, &d);
    EXPECT_EQ(d.integral, row.integral);
    TELVO_ControllerPIpAWInit_F32(&d);
    EXPECT_EQ(d.integral, 0);
    EXPECT_EQ(d.upperLimit, row.upper * 65536);
    EXPECT_EQ(d.limitFlag, 1);
  }
}

TEST(ControllerPIpFlt, FollowsTheTrapezoidalRuleAndLimits) {
  TELVO_ControllerPIpParams_FLT p{2.0f, 0.25f, 0.0f, 0.0f};
  EXPECT_EQ(TELVO_ControllerPIp_FLT(0.5f, &p), 1.125f);  // 2 x 0.5 + 0.25 x 0.5
  EXPECT_EQ(TELVO_ControllerPIp_FLT(0.5f, &p), 1.375f);  // integral 0.125 + 0.25
  EXPECT_EQ(p.prevError, 0.5f);
  TELVO_ControllerPIpSetState_FLT(-1.0f, &p);
  EXPECT_EQ(TELVO_ControllerPIp_FLT(0.0f, &p), -1.0f);

  TELVO_ControllerPIpAWParams_FLT a{1.0f, 0.5f, -1.0f, 1.0f, 0.0f, 0.0f, 0};
  float output = 0.0f;
  for (int k = 0; k < 10; ++k) output = TELVO_ControllerPIpAW_FLT(0.75f, &a);
  EXPECT_EQ(a.integral, 1.0f);
  EXPECT_EQ(output, 1.0f);
  EXPECT_EQ(a.limitFlag, 1);
  // The integral sat on the limit instead of winding up: the output leaves the limit at once.
  EXPECT_EQ(TELVO_ControllerPIpAW_FLT(-0.5f, &a), 0.5f);
  EXPECT_EQ(a.limitFlag, 0);
  // A NaN error ends on lowerLimit with the flag, never as a NaN output.
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(TELVO_ControllerPIpAW_FLT(nan, &a), -1.0f);
  EXPECT_EQ(a.integral, -1.0f);
  EXPECT_EQ(a.limitFlag, 1);
}

}  // namespace
