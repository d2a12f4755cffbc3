// The rate limiter in its target form (F16, F32, and FLT in this build).
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "telvo_ramp.h"

namespace {

static_assert(offsetof(TELVO_RampParams_F32, rampUp) == 4 && offsetof(TELVO_RampParams_F32, rampDown) == 8);
static_assert(offsetof(TELVO_RampParams_F16, rampUp) == 2 && offsetof(TELVO_RampParams_F16, rampDown) == 4);
static_assert(offsetof(TELVO_RampParams_FLT, rampDown) == 8);

struct Sequence {
  int state, target, rampUp, rampDown;
  std::vector<int> outputs;
};

// Away from zero by rampUp, toward zero by rampDown; a target across zero
// goes through exactly 0 first.
const Sequence kSequences[] = {
    {100, -50, 30, 40, {60, 20, 0, -30, -50, -50}},
    {-100, 50, 30, 40, {-60, -20, 0, 30, 50, 50}},
    {0, 70, 30, 40, {30, 60, 70, 70}},
    {90, 20, 30, 40, {50, 20, 20}},  // toward zero, same sign: rampDown
    {-10, -95, 30, 40, {-40, -70, -95}},
    {5, -5, 30, 40, {0, -5}},  // the step to zero is cut short at zero
};

TEST(Ramp, SequencesInEveryFormat) {
  for (const auto& s : kSequences) {
    TELVO_RampParams_F32 r32{s.state * 65536, s.rampUp * 65536, s.rampDown * 65536};
    TELVO_RampParams_F16 r16{static_cast<int16_t>(s.state), static_cast<int16_t>(s.rampUp),
                             static_cast<int16_t>(s.rampDown)};
    TELVO_RampParams_FLT rf{s.state * 0.25f, s.rampUp * 0.25f, s.rampDown * 0.25f};
    for (int want : s.outputs) {
      EXPECT_EQ(TELVO_Ramp_F32(s.target * 65536, &r32), want * 65536) << "from " << s.state;
      EXPECT_EQ(r32.state, want * 65536);
      EXPECT_EQ(TELVO_Ramp_F16(static_cast<int16_t>(s.target), &r16), want) << "from " << s.state;
      EXPECT_EQ(TELVO_Ramp_FLT(s.target * 0.25f, &rf), want * 0.25f) << "from " << s.state;
    }
  }
}

TEST(Ramp, ExtremeRatesSaturateTheirNegation) {
  // rampUp = -1.0: its negation saturates to 0x7FFFFFFF; the clamp's upper
  // bound (applied last) is -1.0 itself.
  TELVO_RampParams_F32 r{0, INT32_MIN, 0};
  EXPECT_EQ(TELVO_Ramp_F32(0x100, &r), INT32_MIN);
  // The largest rates: from -1.0 the first step of 0x7FFFFFFF ends one LSB
  // short of zero, and the step away from zero, bounded by the negated rate,
  // one LSB short of -1.0.
  TELVO_RampParams_F32 big{INT32_MIN, INT32_MAX, INT32_MAX};
  for (int32_t want : {-1, 0, INT32_MAX}) EXPECT_EQ(TELVO_Ramp_F32(INT32_MAX, &big), want);
  for (int32_t want : {0, -INT32_MAX, INT32_MIN}) EXPECT_EQ(TELVO_Ramp_F32(INT32_MIN, &big), want);
  TELVO_RampParams_F16 small{INT16_MAX, INT16_MAX, INT16_MAX};
  EXPECT_EQ(TELVO_Ramp_F16(INT16_MIN, &small), 0);
  EXPECT_EQ(TELVO_Ramp_F16(INT16_MIN, &small), -INT16_MAX);
}

}  // namespace
