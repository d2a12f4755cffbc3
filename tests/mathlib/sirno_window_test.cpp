// Windowing in place: each value times its factor, both parts of a complex
// value, and nothing past N.
#include <gtest/gtest.h>

#include <vector>

#include "sirno_window.h"

namespace {

TEST(SirnoWindow, MultipliesTheFirstNValuesByTheirFactors) {
  const std::vector<float> window = {0.5f, -2.0f, 0.1f, 3.0f};
  // N = 0 must change nothing; N = 3 stops one short of the four values, so the last must stay 9,
  // not become 27.
  for (uint32_t n : {0u, 1u, 3u}) {
    std::vector<float> real = {1.5f, 0.25f, 7.0f, 9.0f};
    std::vector<SIRNO_Complex_FLT> complex = {{1.5f, -1.0f}, {0.25f, 4.0f}, {7.0f, 0.3f}, {9.0f, 9.0f}};
    // The calls overwrite their input, so the expected products need these copies.
    const std::vector<float> real_before = real;
    const std::vector<SIRNO_Complex_FLT> complex_before = complex;
    SIRNO_WindowReal_FLT(real.data(), n, window.data());
    SIRNO_WindowComplex_FLT(complex.data(), n, window.data());
    for (uint32_t i = 0; i < window.size(); ++i) {
      // Past N the factor 1 leaves a float exactly as it was, so the same comparisons catch
      // overruns.
      float factor = i < n ? window[i] : 1.0f;
      EXPECT_EQ(real[i], real_before[i] * factor) << "N = " << n << ", value " << i;
      EXPECT_EQ(complex[i].re, complex_before[i].re * factor) << "N = " << n << ", value " << i;
      EXPECT_EQ(complex[i].im, complex_before[i].im * factor) << "N = " << n << ", value " << i;
    }
  }
}

}  // namespace
