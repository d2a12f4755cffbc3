// The recursive moving average.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "filter_reference.h"
#include "runda_filterma.h"

namespace {

// Drives the F32, F16 and FLT moving averages one sample at a time, each call updating the
// accumulator in its parameter struct. The first test runs Init and compares the outputs with a
// double-precision reference; the second checks single steps after SetState. The aggregate
// initialisers and these asserts both rely on the accumulator coming first and the window member
// sitting at byte 4.
static_assert(offsetof(RUNDA_FilterMAParams_F32, windowShift) == 4);
static_assert(offsetof(RUNDA_FilterMAParams_F16, windowShift) == 4);
static_assert(offsetof(RUNDA_FilterMAParams_FLT, windowFactor) == 4);

TEST(FilterMA, FollowsTheDoublePrecisionAverage) {
  auto x = filter_ref::signal(3000, 0.95, 11);
  for (uint16_t n : {0, 1, 4, 8, 12}) {
    double window = std::ldexp(1.0, n);
    std::vector<double> x32(x.size()), x16(x.size());
    // The accumulators start nonzero, so agreement with the reference depends on Init replacing
    // them.
    RUNDA_FilterMAParams_F32 a32{123, n};
    RUNDA_FilterMAInit_F32(&a32);
    RUNDA_FilterMAParams_F16 a16{123, n};
    RUNDA_FilterMAInit_F16(&a16);
    RUNDA_FilterMAParams_FLT af{1.0f, static_cast<float>(1.0 / window)};
    RUNDA_FilterMAInit_FLT(&af);
    std::vector<double> got32, got16, gotf;
    for (size_t k = 0; k < x.size(); ++k) {
      int32_t q31 = filter_ref::to_q31(x[k]);
      int16_t q15 = filter_ref::to_q15(x[k]);
      // The reference averages the quantized values, so the error of to_q31 and to_q15 is not
      // charged to the filter.
      x32[k] = filter_ref::q31(q31);
      x16[k] = filter_ref::q15(q15);
      got32.push_back(filter_ref::q31(RUNDA_FilterMA_F32(q31, &a32)));
      got16.push_back(filter_ref::q15(RUNDA_FilterMA_F16(q15, &a16)));
      gotf.push_back(RUNDA_FilterMA_FLT(static_cast<float>(x32[k]), &af));
    }
    auto want32 = filter_ref::moving_average(window, x32), want16 = filter_ref::moving_average(window, x16);
    // Each step truncates the input (F32: by 12 bits) and the quotient; the
    // recursion adds up to N such losses.
    double lsb32 = std::ldexp(1.0, -19) * window, lsb16 = std::ldexp(1.0, -15) * (window + 1);
    for (size_t k = 0; k < x.size(); ++k) {
      // At n = 12 the bound is 4096 x 2^-19 = 2^-7.
      ASSERT_NEAR(got32[k], want32[k], lsb32) << "n " << n << " sample " << k;
      ASSERT_NEAR(got16[k], want16[k], lsb16) << "n " << n << " sample " << k;
      ASSERT_NEAR(gotf[k], want32[k], 1e-5) << "n " << n << " sample " << k;
    }
  }
}

TEST(FilterMA, WindowOfOneAndPresetState) {
  // N = 1: the output is the input without its 12 low bits; acc stays 0.
  RUNDA_FilterMAParams_F32 one{0, 0};
  EXPECT_EQ(RUNDA_FilterMA_F32(0x12345FFF, &one), 0x12345000);
  // The shift rounds toward minus infinity, so a negative input moves away from zero.
  EXPECT_EQ(RUNDA_FilterMA_F32(-0x12345001, &one), -0x12346000);
  EXPECT_EQ(one.acc, 0);
  // SetState: acc = (N - 1) x value, and that value comes out again.
  RUNDA_FilterMAParams_F16 h{0, 2};
  RUNDA_FilterMASetState_F16(0x4000, &h);
  EXPECT_EQ(h.acc, 0xC000);
  // (0xC000 + 0x4000) >> 2 = 0x4000, and taking the output off the sum leaves 0xC000 again.
  EXPECT_EQ(RUNDA_FilterMA_F16(0x4000, &h), 0x4000);
  EXPECT_EQ(h.acc, 0xC000);
  for (uint16_t n : {0, 3, 12, 16, 20}) {
    for (int16_t value : {int16_t{-0x7123}, int16_t{0x0042}, int16_t{INT16_MAX}}) {
      RUNDA_FilterMAParams_F16 p{0, n};
      RUNDA_FilterMASetState_F16(value, &p);
      // Up to n = 16 the sum fits 32 bits: 65536 x 0x7FFF = 0x7FFF0000.
      if (n <= 16) {
        EXPECT_EQ(RUNDA_FilterMA_F16(value, &p), value) << "n " << n << " value " << value;
      }
    }
    for (int32_t value : {-0x71234567, 0x00042000, INT32_MAX}) {
      RUNDA_FilterMAParams_F32 p{0, n};
      RUNDA_FilterMASetState_F32(value, &p);
      if (n <= 12) {
        EXPECT_EQ(RUNDA_FilterMA_F32(value, &p), (value >> 12) * 4096) << "n " << n;
      }
    }
  }
  // Beyond its headroom the F32 preset saturates instead of wrapping.
  RUNDA_FilterMAParams_F32 big{0, 14};
  RUNDA_FilterMASetState_F32(0x40000000, &big);
  // The preset leaves room for one more truncated input, so the next sum is exactly INT32_MAX.
  EXPECT_EQ(big.acc, INT32_MAX - (0x40000000 >> 12));
  RUNDA_FilterMAParams_FLT f{0.0f, 0.25f};
  RUNDA_FilterMASetState_FLT(2.0f, &f);
  // The float accumulator is scaled differently: (1 - 0.25) x 2 = 1.5, to which the step adds 0.25
  // x 2.
  EXPECT_EQ(f.acc, 1.5f);
  EXPECT_EQ(RUNDA_FilterMA_FLT(2.0f, &f), 2.0f);
}

}  // namespace
