// The matrix-vector product against a double-precision loop, within the
// rounding bound of a length-N sum; the column-major layout; M = 0 and N = 0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "sirno_accuracy.h"
#include "sirno_sgemv.h"

namespace {

TEST(SirnoSgemv, MatchesADoubleLoopWithinTheSumsRoundingBound) {
  struct Case {
    uint32_t m, n;
    float alpha, beta;
  } cases[] = {{1, 1, 1.0f, 0.0f},
               {7, 5, -0.75f, 1.5f},
               {64, 64, 2.0f, -1.0f},
               {33, 200, 0.125f, 0.5f},
               {200, 3, 1.0f, 1.0f}};
  uint64_t stream = 100;
  for (const Case& c : cases) {
    std::vector<float> A = sirno_accuracy::random_block(size_t{c.m} * c.n, ++stream);
    std::vector<float> x = sirno_accuracy::random_block(c.n, ++stream);
    std::vector<float> y = sirno_accuracy::random_block(c.m, ++stream);
    std::vector<float> result = y;
    SIRNO_SGEMV_FLT(c.m, c.n, c.alpha, A.data(), x.data(), c.beta, result.data());
    for (uint32_t i = 0; i < c.m; ++i) {
      double sum = 0, magnitude = 0;
      for (uint32_t j = 0; j < c.n; ++j) {
        sum += double{A[i + j * c.m]} * x[j];
        magnitude += std::abs(double{A[i + j * c.m]} * x[j]);
      }
      double expected = double{c.alpha} * sum + double{c.beta} * y[i];
      double bound = (c.n + 2) * 1.01 * sirno_accuracy::kUnitRoundoff *
                     (std::abs(double{c.alpha}) * magnitude + std::abs(double{c.beta} * y[i]));
      EXPECT_NEAR(result[i], expected, bound) << "row " << i << " of " << c.m << " x " << c.n;
    }
  }
}

TEST(SirnoSgemv, ReadsTheMatrixColumnByColumn) {
  // Columns (1, 2), (3, 4), (5, 6): rows (1, 3, 5) and (2, 4, 6).
  const float A[] = {1, 2, 3, 4, 5, 6};
  const float x[] = {1, -1, 2};
  float y[] = {7, 7, -9};  // beta = 0 drops the old values; y[2] lies past M
  SIRNO_SGEMV_FLT(2, 3, 1.0f, A, x, 0.0f, y);
  EXPECT_EQ(y[0], 1 - 3 + 10);
  EXPECT_EQ(y[1], 2 - 4 + 12);
  EXPECT_EQ(y[2], -9);
}

TEST(SirnoSgemv, EmptyShapes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float y[] = {3, -2};
  SIRNO_SGEMV_FLT(0, 5, nan, nullptr, nullptr, nan, y);  // M = 0: nothing read, nothing written
  EXPECT_EQ(y[0], 3);
  EXPECT_EQ(y[1], -2);
  SIRNO_SGEMV_FLT(2, 0, 4.0f, nullptr, nullptr, 0.5f, y);  // N = 0: y scaled by beta
  EXPECT_EQ(y[0], 1.5f);
  EXPECT_EQ(y[1], -1.0f);
}

}  // namespace
