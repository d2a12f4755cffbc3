// The FIR filter. mathlib is the host build, which takes the SIMD path:
// with a multiple of four taps its F32 products are rounded. The truncating
// path of the other builds is checked by mathlib_sim_tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "filter_reference.h"
#include "kora_reference.h"
#include "runda_filterfir.h"

namespace {

static_assert(offsetof(RUNDA_FilterFIRParams_F32, coefs) == sizeof(void*));
static_assert(offsetof(RUNDA_FilterFIRParams_F16, coefs) == sizeof(void*));
static_assert(offsetof(RUNDA_FilterFIRState_F32, history) == sizeof(void*));
static_assert(offsetof(RUNDA_FilterFIRState_F16, history) == sizeof(void*));
static_assert(offsetof(RUNDA_FilterFIRState_FLT, history) == sizeof(void*));
static_assert(sizeof(RUNDA_FilterFIRState_F16::index) == 2 && sizeof(RUNDA_FilterFIRState_F32::index) == 4);

// The filter over a whole signal, each output checked against the term
// model (bit exact) and the double-precision convolution (within the
// products' truncation or rounding).
struct F32Run {
  std::vector<int32_t> coefs, history;
  RUNDA_FilterFIRParams_F32 params;
  RUNDA_FilterFIRState_F32 state;
  explicit F32Run(std::vector<int32_t> c) : coefs(std::move(c)), history(coefs.size() + 1, 0x5A5A5A5A) {
    params = {static_cast<uint32_t>(coefs.size() - 1), coefs.data()};
    RUNDA_FilterFIRInit_F32(&params, &state, history.data());
  }
};

TEST(FilterFIR, F32MatchesTheConvolutionWithinTheProductRounding) {
  for (size_t taps : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 12u, 16u, 31u, 32u}) {
    std::mt19937_64 random(taps);
    std::vector<int32_t> coefs(taps);
    std::vector<double> real(taps);
    for (size_t k = 0; k < taps; ++k)
      real[k] = (static_cast<double>(random() % 2001) - 1000.0) / 1000.0 / taps;
    for (size_t k = 0; k < taps; ++k)
      coefs[k] = filter_ref::to_q31(real[k]), real[k] = filter_ref::q31(coefs[k]);
    F32Run run(coefs);
    auto x = filter_ref::signal(300, 0.9, taps);
    std::vector<int32_t> xq(x.size());
    for (size_t n = 0; n < x.size(); ++n) xq[n] = filter_ref::to_q31(x[n]), x[n] = filter_ref::q31(xq[n]);
    auto want = filter_ref::convolve(real, x);
    bool rounded = taps % 4 == 0;
    for (size_t n = 0; n < x.size(); ++n) {
      int32_t got = RUNDA_FilterFIR_F32(xq[n], &run.params, &run.state);
      // Term model: every product of this call, in 128 bits.
      ref::Wide sum = 0;
      for (size_t k = 0; k < taps && k <= n; ++k) {
        ref::Wide exact = ref::Wide{coefs[k]} * xq[n - k];
        sum += rounded ? ref::floor_div(2 * exact + ref::pow2(31), ref::pow2(32))
                       : ref::floor_div(exact, ref::pow2(31));
      }
      ASSERT_EQ(got, ref::clamp(sum, 32)) << taps << " taps, sample " << n;
      double error = std::ldexp(got, -31) - want[n];
      double lsb = std::ldexp(1.0, -31), tolerance = 1e-12;
      if (rounded) {
        EXPECT_LE(std::abs(error), taps * lsb / 2 + tolerance) << taps << " taps, sample " << n;
      } else {
        EXPECT_LE(error, tolerance) << taps << " taps, sample " << n;  // truncation only lowers
        EXPECT_GE(error, -(taps * lsb) - tolerance) << taps << " taps, sample " << n;
      }
    }
  }
}

TEST(FilterFIR, F32HalfLsbProductsCountOnlyOnTheFourTapPath) {
  // 0x40000000 x 1 is exactly 0.5 LSB: rounded half up on the four-tap path,
  // truncated to 0 with 3 or 5 taps.
  for (size_t taps : {3u, 4u, 5u, 8u}) {
    F32Run run(std::vector<int32_t>(taps, 0x40000000));
    EXPECT_EQ(RUNDA_FilterFIR_F32(1, &run.params, &run.state), taps % 4 == 0 ? 1 : 0) << taps;
  }
  // -1 x -1 saturates per term on both paths.
  for (size_t taps : {3u, 4u}) {
    F32Run run(std::vector<int32_t>(taps, 0));
    run.coefs[0] = INT32_MIN;
    EXPECT_EQ(RUNDA_FilterFIR_F32(INT32_MIN, &run.params, &run.state), INT32_MAX) << taps;
  }
}

TEST(FilterFIR, SumSaturatesOnlyAtTheEnd) {
  // Terms of +0.75, +0.75, -0.75, -0.5 (each truncated): the running sum
  // passes 1.5 on the way, the result 0.25 is not saturated.
  F32Run run({0x60000000, 0x60000000, -0x60000000, -0x40000000, 0});
  const int32_t one = INT32_MAX;
  for (int32_t x : {one, one, one}) RUNDA_FilterFIR_F32(x, &run.params, &run.state);
  EXPECT_EQ(RUNDA_FilterFIR_F32(one, &run.params, &run.state),
            int64_t{2} * 0x5FFFFFFF - 0x60000000 - 0x40000000);
  F32Run high({INT32_MAX, INT32_MAX, INT32_MAX});
  RUNDA_FilterFIR_F32(INT32_MAX, &high.params, &high.state);
  EXPECT_EQ(RUNDA_FilterFIR_F32(INT32_MAX, &high.params, &high.state), INT32_MAX);
  F32Run low({INT32_MIN, INT32_MIN, INT32_MAX});
  RUNDA_FilterFIR_F32(INT32_MAX, &low.params, &low.state);
  EXPECT_EQ(RUNDA_FilterFIR_F32(INT32_MAX, &low.params, &low.state), INT32_MIN);

  // F16: the Q30 sum clamps to 2^30 - 1 before the shift: exactly 2^30 gives 0x7FFF.
  std::vector<int16_t> coefs = {INT16_MIN, 0}, history(2);
  RUNDA_FilterFIRParams_F16 p{1, coefs.data()};
  RUNDA_FilterFIRState_F16 s;
  RUNDA_FilterFIRInit_F16(&p, &s, history.data());
  EXPECT_EQ(RUNDA_FilterFIR_F16(INT16_MIN, &p, &s), INT16_MAX);
  coefs = {INT16_MIN, INT16_MAX};
  p.coefs = coefs.data();
  EXPECT_EQ(RUNDA_FilterFIR_F16(INT16_MAX, &p, &s), INT16_MIN);  // two products near -2^30: clamps to -2^30
}

TEST(FilterFIR, F16MatchesTheConvolutionWithinTheTruncation) {
  for (size_t taps : {1u, 3u, 8u, 16u, 21u}) {
    std::mt19937_64 random(100 + taps);
    std::vector<int16_t> coefs(taps);
    std::vector<double> real(taps);
    for (size_t k = 0; k < taps; ++k)
      coefs[k] =
          static_cast<int16_t>(static_cast<int>(random() % 30001) - 15000) / static_cast<int16_t>(taps),
      real[k] = filter_ref::q15(coefs[k]);
    std::vector<int16_t> history(taps);
    RUNDA_FilterFIRParams_F16 p{static_cast<uint16_t>(taps - 1), coefs.data()};
    RUNDA_FilterFIRState_F16 s;
    RUNDA_FilterFIRInit_F16(&p, &s, history.data());
    auto x = filter_ref::signal(300, 0.9, 200 + taps);
    std::vector<int16_t> xq(x.size());
    for (size_t n = 0; n < x.size(); ++n) xq[n] = filter_ref::to_q15(x[n]), x[n] = filter_ref::q15(xq[n]);
    auto want = filter_ref::convolve(real, x);
    for (size_t n = 0; n < x.size(); ++n) {
      // The exact sum truncated once: within one LSB below the real value.
      double error = filter_ref::q15(RUNDA_FilterFIR_F16(xq[n], &p, &s)) - want[n];
      EXPECT_LE(error, 1e-12) << taps << " taps, sample " << n;
      EXPECT_GT(error, -std::ldexp(1.0, -15)) << taps << " taps, sample " << n;
    }
  }
}

TEST(FilterFIR, FloatMatchesTheConvolution) {
  for (size_t taps : {1u, 3u, 4u, 8u, 13u}) {
    std::vector<float> coefs(taps), history(taps);
    std::vector<double> real(taps);
    for (size_t k = 0; k < taps; ++k) coefs[k] = 1.0f / static_cast<float>(k + 2), real[k] = coefs[k];
    RUNDA_FilterFIRParams_FLT p{static_cast<uint32_t>(taps - 1), coefs.data()};
    RUNDA_FilterFIRState_FLT s;
    RUNDA_FilterFIRInit_FLT(&p, &s, history.data());
    auto x = filter_ref::signal(200, 3.0, 300 + taps);
    std::vector<double> xf(x.begin(), x.end());
    for (auto& v : xf) v = static_cast<float>(v);
    auto want = filter_ref::convolve(real, xf);
    for (size_t n = 0; n < x.size(); ++n)
      EXPECT_NEAR(RUNDA_FilterFIR_FLT(static_cast<float>(xf[n]), &p, &s), want[n], 1e-5)
          << taps << " taps, sample " << n;
  }
}

TEST(FilterFIR, InitBindsAndClearsExactlyTheHistoryAndTheIndexWalksDown) {
  std::vector<int32_t> coefs = {0x10000000, 0x20000000, 0x30000000};
  std::vector<int32_t> buffer(5, 0x77777777);
  RUNDA_FilterFIRParams_F32 p{2, coefs.data()};
  RUNDA_FilterFIRState_F32 s{4, nullptr};
  RUNDA_FilterFIRInit_F32(&p, &s, buffer.data());
  EXPECT_EQ(s.index, 0);
  EXPECT_EQ(s.history, buffer.data());
  EXPECT_EQ(buffer, (std::vector<int32_t>{0, 0, 0, 0x77777777, 0x77777777}));
  // Coefficient k meets the input of k calls ago, whatever the index.
  const int32_t inputs[] = {0x08000000, 0x10000000, 0x18000000, 0x20000000, 0x28000000};
  const int32_t indices[] = {2, 1, 0, 2, 1};
  for (int n = 0; n < 5; ++n) {
    int32_t got = RUNDA_FilterFIR_F32(inputs[n], &p, &s);
    int64_t want = 0;
    for (int k = 0; k < 3 && k <= n; ++k) want += ref::mul_f32(coefs[k], inputs[n - k]);
    EXPECT_EQ(got, want) << n;
    EXPECT_EQ(s.index, indices[n]) << n;
    EXPECT_EQ(buffer[(s.index + 1) % 3], inputs[n]) << "newest sample after the call";
  }
  // One tap: the product of the coefficient and the input; the index stays 0.
  std::vector<int16_t> one = {0x4000}, h(1);
  RUNDA_FilterFIRParams_F16 p16{0, one.data()};
  RUNDA_FilterFIRState_F16 s16;
  RUNDA_FilterFIRInit_F16(&p16, &s16, h.data());
  EXPECT_EQ(RUNDA_FilterFIR_F16(-0x1235, &p16, &s16), -0x091B);
  EXPECT_EQ(s16.index, 0);
  std::vector<float> onef = {0.5f}, hf(1, 9.0f);
  RUNDA_FilterFIRParams_FLT pf{0, onef.data()};
  RUNDA_FilterFIRState_FLT sf;
  RUNDA_FilterFIRInit_FLT(&pf, &sf, hf.data());
  EXPECT_EQ(hf[0], 0.0f);
  EXPECT_EQ(RUNDA_FilterFIR_FLT(3.0f, &pf, &sf), 1.5f);
  EXPECT_EQ(sf.index, 0);
}

}  // namespace
