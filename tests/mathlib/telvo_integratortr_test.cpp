// The trapezoidal integrator.
#include <gtest/gtest.h>

#include <cstddef>

#include "kora_reference.h"
#include "sweep.h"
#include "telvo_integratortr.h"

namespace {

// Checks the trapezoidal integrator, which adds gain times the new input and gain times the
// previous one to acc, then keeps the input for the next call. In fixed point each product
// saturates, the sum wraps at 32 bits, and the left shift for the output saturates without
// touching acc. Hand-worked steps come first, then random states against a model.
static_assert(offsetof(TELVO_IntegratorTRParams_F32, prevInput) == 4);
static_assert(offsetof(TELVO_IntegratorTRParams_F32, gain) == 8);
static_assert(offsetof(TELVO_IntegratorTRParams_F32, shift) == 12);
static_assert(offsetof(TELVO_IntegratorTRParams_F16, prevInput) == 4);
static_assert(offsetof(TELVO_IntegratorTRParams_F16, gain) == 6);
static_assert(offsetof(TELVO_IntegratorTRParams_F16, shift) == 8);
static_assert(offsetof(TELVO_IntegratorTRParams_FLT, gain) == 8);

TEST(IntegratorTR, AccumulatorWrapsLikeAnAngleAndOnlyTheOutputSaturates) {
  // gain 0.5 and inputs of 1.0: each call adds 2 x 0x3FFFFFFF.
  TELVO_IntegratorTRParams_F32 p{0, 0x7FFFFFFF, 0x40000000, 0};
  EXPECT_EQ(TELVO_IntegratorTR_F32(0x7FFFFFFF, &p), 0x7FFFFFFE);
  EXPECT_EQ(TELVO_IntegratorTR_F32(0x7FFFFFFF, &p), static_cast<int32_t>(0xFFFFFFFC));  // through 0x80000000
  EXPECT_EQ(p.prevInput, 0x7FFFFFFF);
  p.shift = 1;
  // The input is 0, but prevInput still holds 0x7FFFFFFF from the call before, so this call adds
  // 0x3FFFFFFF.
  p.acc = 0x30000000;
  EXPECT_EQ(TELVO_IntegratorTR_F32(0, &p), INT32_MAX);  // acc 0x6FFFFFFF, shifted: saturates
  EXPECT_EQ(p.acc, 0x6FFFFFFF);

  // The independent model over random states: wrapping sums, saturated products.
  const auto values = sweep::random_values(32, 4 * 100000, 77);
  sweep::Failures failures;
  // Four random words make one case: acc, prevInput, gain and input. As i advances by four, the
  // shifts are multiples of four.
  for (size_t i = 0; i + 3 < values.size(); i += 4) {
    TELVO_IntegratorTRParams_F32 q{static_cast<int32_t>(values[i]), static_cast<int32_t>(values[i + 1]),
                                   static_cast<int32_t>(values[i + 2]), static_cast<uint16_t>(i % 32)};
    // The expected values must be worked out before the library call, which overwrites acc and
    // prevInput. The wide type holds the whole sum, so it wraps once at the end.
    int64_t acc = ref::wrap(
        ref::Wide{ref::mulsat_f32(values[i + 3], q.gain)} + ref::mulsat_f32(q.gain, q.prevInput) + q.acc, 32);
    int64_t want = ref::shlsat(acc, q.shift, 32);
    int64_t got = TELVO_IntegratorTR_F32(static_cast<int32_t>(values[i + 3]), &q);
    if (got != want || q.acc != acc) failures.add(sweep::hex(got, 32) + " want " + sweep::hex(want, 32));
    TELVO_IntegratorTRParams_F16 h{static_cast<int32_t>(values[i]), static_cast<int16_t>(values[i + 1] >> 16),
                                   static_cast<int16_t>(values[i + 2] >> 16), static_cast<uint16_t>(i % 16)};
    int16_t x = static_cast<int16_t>(values[i + 3] >> 16);
    acc = ref::wrap(
        ref::Wide{ref::mulsat_f32f16f16(x, h.gain)} + ref::mulsat_f32f16f16(h.gain, h.prevInput) + h.acc, 32);
    // The shift saturates in Q31 first, and only then is the result rounded to Q15.
    want = ref::rndsat_f16f32(ref::shlsat(acc, h.shift, 32));
    got = TELVO_IntegratorTR_F16(x, &h);
    if (got != want || h.acc != acc || h.prevInput != x)
      failures.add("F16 " + sweep::hex(got, 16) + " want " + sweep::hex(want, 16));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(IntegratorTR, FloatAddsGainTimesTheSumOfTwoInputs) {
  // 1 + 0.25 x (1.5 + 0.5) = 1.5, then the inputs 1.5 and -1.5 cancel. The sum is not halved, so
  // for a step T the gain has to carry T / 2.
  TELVO_IntegratorTRParams_FLT p{1.0f, 0.5f, 0.25f};
  EXPECT_EQ(TELVO_IntegratorTR_FLT(1.5f, &p), 1.5f);
  EXPECT_EQ(TELVO_IntegratorTR_FLT(-1.5f, &p), 1.5f);
  EXPECT_EQ(p.prevInput, -1.5f);
}

}  // namespace
