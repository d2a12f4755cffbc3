// The closed loops of the controller step demo: every format follows the
// double-precision controller within the demo's stated bounds, and the
// anti-windup clamps show.
#include <gtest/gtest.h>

#include <cmath>

#include "controller_step_loop.h"

namespace {

constexpr step_format kFormats[] = {STEP_F16, STEP_F32, STEP_FLT};

TEST(ControllerStep, EveryFormatFollowsTheIdealControllerWithinItsBound) {
  for (int c = 0; c < STEP_CONTROLLER_COUNT; ++c) {
    auto controller = static_cast<step_controller>(c);
    step_response ideal;
    step_run(controller, STEP_IDEAL, &ideal);
    for (step_format format : kFormats) {
      step_response got;
      step_run(controller, format, &got);
      double worst = 0.0;
      for (int k = 0; k < STEP_SAMPLES; ++k)
        worst = std::max(worst, std::abs(got.output[k] - ideal.output[k]));
      EXPECT_LE(worst, step_bound(format))
          << step_controller_name(controller) << " " << step_format_name(format);
    }
  }
}

// While the setpoint is out of reach, the anti-windup integral (or the
// recurrent accumulator) sits exactly on the limit and the parallel forms
// flag the limited output; without anti-windup the integral runs on past it.
TEST(ControllerStep, AntiWindupHoldsTheIntegralOnTheLimit) {
  for (step_format format : kFormats) {
    step_response pip, pipaw, pidpaw, pir, piraw;
    step_run(STEP_PIP, format, &pip);
    step_run(STEP_PIPAW, format, &pipaw);
    step_run(STEP_PIDPAW, format, &pidpaw);
    step_run(STEP_PIR, format, &pir);
    step_run(STEP_PIRAW, format, &piraw);
    for (int k = 0; k < STEP_SAMPLES; ++k) {
      ASSERT_LE(pipaw.integral[k], STEP_LIMIT) << step_format_name(format) << " sample " << k;
      ASSERT_LE(pidpaw.integral[k], STEP_LIMIT) << step_format_name(format) << " sample " << k;
      ASSERT_LE(std::abs(piraw.command[k]), STEP_LIMIT) << step_format_name(format) << " sample " << k;
    }
    for (int k = STEP_DOWN_AT - 10; k < STEP_DOWN_AT; ++k) {
      EXPECT_EQ(pipaw.integral[k], STEP_LIMIT) << step_format_name(format) << " sample " << k;
      EXPECT_EQ(pipaw.limitFlag[k], 1) << step_format_name(format) << " sample " << k;
      EXPECT_EQ(pidpaw.integral[k], STEP_LIMIT) << step_format_name(format) << " sample " << k;
      EXPECT_EQ(pidpaw.limitFlag[k], 1) << step_format_name(format) << " sample " << k;
      EXPECT_EQ(piraw.integral[k], STEP_LIMIT) << step_format_name(format) << " sample " << k;
      EXPECT_GT(pip.integral[k], STEP_LIMIT + 0.2) << step_format_name(format) << " sample " << k;
      EXPECT_GT(pir.integral[k], STEP_LIMIT + 0.4) << step_format_name(format) << " sample " << k;
    }
    // Once the setpoint drops, the flag clears and the clamped loops come
    // down faster than the wound-up ones.
    EXPECT_EQ(pipaw.limitFlag[STEP_DOWN_AT], 0) << step_format_name(format);
    int later = STEP_DOWN_AT + 8;
    for (const step_response* wound : {&pip, &pir})
      for (const step_response* clamped : {&pipaw, &pidpaw, &piraw})
        EXPECT_LT(clamped->output[later] - STEP_LOW, wound->output[later] - STEP_LOW - 0.08)
            << step_format_name(format);
  }
}

}  // namespace
