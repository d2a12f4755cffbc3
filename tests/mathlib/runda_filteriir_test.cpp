// The first- and second-order IIR filters.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "filter_reference.h"
#include "kora_reference.h"
#include "runda_filteriir1.h"
#include "runda_filteriir2.h"
#include "sweep_picker.h"

namespace {

// The tests fill these structs by position, so a moved member would silently change their meaning.
// Three 4-byte coefficients put x1 at 12.
static_assert(offsetof(RUNDA_FilterIIR1Params_F32, x1) == 12 &&
              offsetof(RUNDA_FilterIIR1Params_F32, y1) == 16);
// y1 follows the 2-byte x1 at 8 and is 32 bits wide: the F16 filter feeds back its output in Q31,
// not the Q15 value it returns.
static_assert(offsetof(RUNDA_FilterIIR1Params_F16, x1) == 6 && offsetof(RUNDA_FilterIIR1Params_F16, y1) == 8);
static_assert(offsetof(RUNDA_FilterIIR1Params_FLT, y1) == 16);
static_assert(offsetof(RUNDA_FilterIIR2Params_F32, a2) == 16 &&
              offsetof(RUNDA_FilterIIR2Params_F32, y2) == 32);
static_assert(offsetof(RUNDA_FilterIIR2Params_F16, x1) == 10 &&
              offsetof(RUNDA_FilterIIR2Params_F16, x2) == 12);
// x2 ends at 14, and two bytes of padding align the 32-bit y1 to 16.
static_assert(offsetof(RUNDA_FilterIIR2Params_F16, y1) == 16 &&
              offsetof(RUNDA_FilterIIR2Params_F16, y2) == 20);
static_assert(offsetof(RUNDA_FilterIIR2Params_FLT, y2) == 32);

// A low-pass biquad (real coefficients, |poles| = 0.9) and a first-order
// section y = 0.2 x + 0.1 x1 + 0.7 y1, stored divided by 8.
constexpr double kB0 = 0.02, kB1 = 0.04, kB2 = 0.02, kA1 = -1.6, kA2 = 0.81;
// The recursion subtracts the denominator terms, so -0.7 here is the +0.7 y1 above. The gain at DC
// is (0.2 + 0.1) / (1 - 0.7) = 1.
constexpr double kC0 = 0.2, kC1 = 0.1, kD1 = -0.7;

TEST(FilterIIR, FollowTheDoublePrecisionRecursion) {
  auto x = filter_ref::signal(2000, 0.9, 7);
  std::vector<int32_t> x32(x.size());
  std::vector<int16_t> x16(x.size());
  // x itself is not replaced by its quantised values, so the input's quantisation counts in the
  // errors below as well.
  for (size_t n = 0; n < x.size(); ++n) x32[n] = filter_ref::to_q31(x[n]), x16[n] = filter_ref::to_q15(x[n]);
  auto want2 = filter_ref::biquad(kB0, kB1, kB2, kA1, kA2, x);
  // With b2 and a2 at 0 the biquad reference reduces to the first-order section.
  auto want1 = filter_ref::biquad(kC0, kC1, 0.0, kD1, 0.0, x);

  // Dividing by 8 brings coefficients beyond 1 into the fractional range: a1 = -1.6 is stored as
  // -0.2. The filters undo it with their times-8 step; the float filters take the real
  // coefficients.
  auto c31 = [](double real) { return filter_ref::to_q31(real / 8); };
  auto c15 = [](double real) { return filter_ref::to_q15(real / 8); };
  RUNDA_FilterIIR2Params_F32 b32{c31(kB0), c31(kB1), c31(kB2), c31(kA1), c31(kA2), 1, 2, 3, 4};
  RUNDA_FilterIIR2Init_F32(&b32);
  RUNDA_FilterIIR2Params_F16 b16{c15(kB0), c15(kB1), c15(kB2), c15(kA1), c15(kA2), 1, 2, 3, 4};
  RUNDA_FilterIIR2Init_F16(&b16);
  // The states start at 1, 2, 3, 4 so that Init has something to clear. Left in place they would
  // move the first output by 0.04 * 1 + 0.02 * 2 + 1.6 * 3 - 0.81 * 4 = 1.64, far over the bound.
  RUNDA_FilterIIR2Params_FLT bf{float(kB0), float(kB1), float(kB2), float(kA1), float(kA2), 1, 2, 3, 4};
  RUNDA_FilterIIR2Init_FLT(&bf);
  RUNDA_FilterIIR1Params_F32 f32{c31(kC0), c31(kC1), c31(kD1), 1, 2};
  RUNDA_FilterIIR1Init_F32(&f32);
  RUNDA_FilterIIR1Params_F16 f16{c15(kC0), c15(kC1), c15(kD1), 1, 2};
  RUNDA_FilterIIR1Init_F16(&f16);
  RUNDA_FilterIIR1Params_FLT ff{float(kC0), float(kC1), float(kD1), 1, 2};
  RUNDA_FilterIIR1Init_FLT(&ff);

  // Errors: the coefficients' quantisation (largest in Q15) and the
  // truncated products, amplified by the recursion's gain; the bounds leave
  // about a factor two over what these filters show
  // (IIR2: 4.7e-8, 1.9e-3, 1.6e-7; IIR1: 1.4e-8, 1.8e-4, 7.8e-8).
  double worst[6] = {};
  // Each call advances its filter's state, so every filter is called exactly once per sample.
  for (size_t n = 0; n < x.size(); ++n) {
    worst[0] = std::max(worst[0], std::abs(filter_ref::q31(RUNDA_FilterIIR2_F32(x32[n], &b32)) - want2[n]));
    worst[1] = std::max(worst[1], std::abs(filter_ref::q15(RUNDA_FilterIIR2_F16(x16[n], &b16)) - want2[n]));
    worst[2] = std::max(worst[2], std::abs(RUNDA_FilterIIR2_FLT(float(x[n]), &bf) - want2[n]));
    worst[3] = std::max(worst[3], std::abs(filter_ref::q31(RUNDA_FilterIIR1_F32(x32[n], &f32)) - want1[n]));
    worst[4] = std::max(worst[4], std::abs(filter_ref::q15(RUNDA_FilterIIR1_F16(x16[n], &f16)) - want1[n]));
    worst[5] = std::max(worst[5], std::abs(RUNDA_FilterIIR1_FLT(float(x[n]), &ff) - want1[n]));
  }
  EXPECT_LT(worst[0], 1e-7) << "IIR2 F32";
  // The coarse bound comes from the coefficients: b0 = 0.02 / 8 is 81.92 steps of Q15, and no
  // whole number of steps hits that.
  EXPECT_LT(worst[1], 4e-3) << "IIR2 F16";
  EXPECT_LT(worst[2], 4e-7) << "IIR2 FLT";
  EXPECT_LT(worst[3], 3e-8) << "IIR1 F32";
  EXPECT_LT(worst[4], 4e-4) << "IIR1 F16";
  EXPECT_LT(worst[5], 2e-7) << "IIR1 FLT";
}

// Sets arbitrary coefficients and states, makes a single call and compares the output and stored
// states bit for bit with a model in wide integers. Starting from arbitrary states reaches wraps
// and saturations that a well-behaved signal would not.
TEST(FilterIIR, OneStepMatchesTheTermModel) {
  sweep::Picker pick(0x4949);
  sweep::Failures failures;
  for (int step = 0; step < 100000; ++step) {
    int64_t v[10];
    for (auto& value : v) value = pick.pick(32);
    RUNDA_FilterIIR2Params_F32 p{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]), int32_t(v[4]),
                                 int32_t(v[5]), int32_t(v[6]), int32_t(v[7]), int32_t(v[8])};
    // v[0] to v[4] are b0, b1, b2, a1, a2, v[5] to v[8] are x1, x2, y1, y2, and v[9] is the new
    // input. Each product is reduced to Q31 on its own; the sum wraps to 32 bits before the
    // saturating shift.
    ref::Wide acc = ref::Wide{ref::mul_f32(v[0], v[9])} + ref::mul_f32(v[1], v[5]) +
                    ref::mul_f32(v[2], v[6]) - ref::mul_f32(v[3], v[7]) - ref::mul_f32(v[4], v[8]);
    int64_t want = ref::shlsat(ref::wrap(acc, 32), 3, 32);
    int64_t got = RUNDA_FilterIIR2_F32(int32_t(v[9]), &p);
    // The delay line must move by one: the old x1 and y1 end up in x2 and y2, and the new input
    // and output take their places.
    if (got != want || p.x2 != v[5] || p.x1 != int32_t(v[9]) || p.y2 != v[7] || p.y1 != want)
      failures.add("IIR2 F32 " + sweep::hex(got, 32) + " want " + sweep::hex(want, 32));

    int64_t h[8];
    for (int k = 0; k < 7; ++k) h[k] = pick.pick(16);
    h[7] = pick.pick(32);
    int64_t y2 = pick.pick(32), x = pick.pick(16);
    RUNDA_FilterIIR2Params_F16 q{int16_t(h[0]), int16_t(h[1]), int16_t(h[2]), int16_t(h[3]), int16_t(h[4]),
                                 int16_t(h[5]), int16_t(h[6]), int32_t(h[7]), int32_t(y2)};
    // The numerator's raw 16-bit products are summed first and doubled from Q30 to Q31 together,
    // with a wrap at both stages. The feedback uses 32-bit products instead, so a1 and a2 are
    // lifted to Q31 by 65536.
    ref::Wide s = ref::wrap(ref::Wide{2} * ref::wrap(x * h[0] + h[5] * h[1] + h[6] * h[2], 32), 32);
    acc = s - ref::mul_f32(h[7], h[3] * 65536) - ref::mul_f32(y2, h[4] * 65536);
    int64_t y32 = ref::shlsat(ref::wrap(acc, 32), 3, 32);
    got = RUNDA_FilterIIR2_F16(int16_t(x), &q);
    if (got != ref::trunc_f16f32(y32) || q.y1 != y32 || q.y2 != h[7] || q.x2 != h[5])
      failures.add("IIR2 F16 " + sweep::hex(got, 16) + " want " + sweep::hex(ref::trunc_f16f32(y32), 16));

    RUNDA_FilterIIR1Params_F32 r{int32_t(v[0]), int32_t(v[1]), int32_t(v[3]), int32_t(v[5]), int32_t(v[7])};
    acc = ref::Wide{ref::mul_f32(v[1], v[5])} - ref::mul_f32(v[3], v[7]) + ref::mul_f32(v[0], v[9]);
    want = ref::shlsat(ref::wrap(acc, 32), 3, 32);
    got = RUNDA_FilterIIR1_F32(int32_t(v[9]), &r);
    if (got != want || r.y1 != want)
      failures.add("IIR1 F32 " + sweep::hex(got, 32) + " want " + sweep::hex(want, 32));

    RUNDA_FilterIIR1Params_F16 t{int16_t(h[0]), int16_t(h[1]), int16_t(h[3]), int16_t(h[5]), int32_t(h[7])};
    // Unlike the second-order F16 model, each numerator product is converted to Q31 by itself
    // before the sum.
    acc = ref::Wide{ref::mul_f32f16f16(h[1], h[5])} - ref::mul_f32(h[3] * 65536, h[7]) +
          ref::mul_f32f16f16(h[0], x);
    y32 = ref::shlsat(ref::wrap(acc, 32), 3, 32);
    got = RUNDA_FilterIIR1_F16(int16_t(x), &t);
    if (got != ref::trunc_f16f32(y32) || t.y1 != y32) failures.add("IIR1 F16 " + sweep::hex(got, 16));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(FilterIIR, UnitGainPassesTheInputAsTheScalingSays) {
  // b0 = 0.125 means 1.0. F32 keeps x >> 3 before the times-8 step, so the
  // three low bits go; F16 works in Q31 and returns the input exactly.
  for (int32_t x : {0x12345677, -0x12345677, INT32_MIN, INT32_MAX}) {
    RUNDA_FilterIIR1Params_F32 p{0x10000000, 0, 0, 0, 0};
    // Clearing the low bits rounds towards minus infinity: 0x12345677 gives 0x12345670, but
    // -0x12345677 gives -0x12345678.
    EXPECT_EQ(RUNDA_FilterIIR1_F32(x, &p), x & ~7) << std::hex << x;
    RUNDA_FilterIIR2Params_F32 q{0x10000000, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(RUNDA_FilterIIR2_F32(x, &q), x & ~7) << std::hex << x;
  }
  for (int16_t x : {int16_t{0x1235}, int16_t{-0x1235}, int16_t{INT16_MIN}, int16_t{INT16_MAX}}) {
    RUNDA_FilterIIR1Params_F16 p{0x1000, 0, 0, 0, 0};
    // The Q31 product is x * 2^13, and times 8 makes it x * 2^16, so the upper half is x again
    // with no bits lost.
    EXPECT_EQ(RUNDA_FilterIIR1_F16(x, &p), x);
    EXPECT_EQ(p.y1, x * 65536);
    RUNDA_FilterIIR2Params_F16 q{0x1000, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(RUNDA_FilterIIR2_F16(x, &q), x);
  }
}

TEST(FilterIIR, F16ReturnsTheTruncatedUpperHalf) {
  // With a1 = -0.125 (means -1.0) and y1 = -8 the new Q31 output is -8, the
  // smallest negative value the times-8 step gives: its upper half is -1
  // (0xFFFF), not 0.
  RUNDA_FilterIIR1Params_F16 p{0, 0, -0x1000, 0, -8};
  // The feedback product of -0.125 and -8 LSB is exactly 1 LSB; subtracted it gives -1, and times
  // 8 gives -8.
  EXPECT_EQ(RUNDA_FilterIIR1_F16(0, &p), -1);
  EXPECT_EQ(p.y1, -8);
  RUNDA_FilterIIR2Params_F16 q{0, 0, 0, -0x1000, 0, 0, 0, -8, 0};
  EXPECT_EQ(RUNDA_FilterIIR2_F16(0, &q), -1);
}

TEST(FilterIIR, PartialSumsWrapAndOnlyTheTimesEightStepSaturates) {
  // Two products of almost 1.0 wrap to -4 LSB; times 8: -32.
  RUNDA_FilterIIR2Params_F32 w{INT32_MAX, INT32_MAX, 0, 0, 0, INT32_MAX, 0, 0, 0};
  // Each product is 0x7FFFFFFE, so the sum is 2^32 - 4. A saturating sum would have given
  // INT32_MAX instead of -32.
  EXPECT_EQ(RUNDA_FilterIIR2_F32(INT32_MAX, &w), -32);
  RUNDA_FilterIIR1Params_F32 v{INT32_MAX, INT32_MAX, 0, INT32_MAX, 0};
  EXPECT_EQ(RUNDA_FilterIIR1_F32(INT32_MAX, &v), -32);
  RUNDA_FilterIIR1Params_F32 s{INT32_MAX, 0, 0, 0, 0};
  // The coefficient means almost 8, so an input of 0.25 asks for about 2.0 and saturates. b1 and
  // a1 are 0, so the second call does not depend on the first.
  EXPECT_EQ(RUNDA_FilterIIR1_F32(0x20000000, &s), INT32_MAX);
  EXPECT_EQ(RUNDA_FilterIIR1_F32(-0x20000001, &s), INT32_MIN);
  RUNDA_FilterIIR1Params_F16 t{0x7FFF, 0, 0, 0, 0};
  // The product 0x1FFFC000 saturates to 0x7FFFFFFF in Q31, whose upper half is 0x7FFF.
  EXPECT_EQ(RUNDA_FilterIIR1_F16(0x2000, &t), INT16_MAX);
}

}  // namespace
