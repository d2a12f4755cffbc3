// The dot product against a double-precision sum, within the rounding bound
// of a length-N sum; N = 0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sirno_accuracy.h"
#include "sirno_dotprodreal.h"

namespace {

TEST(SirnoDotProdReal, MatchesADoubleSumWithinTheRoundingBound) {
  for (uint32_t n : {1u, 2u, 11u, 12u, 13u, 100u, 4099u}) {
    std::vector<float> a = sirno_accuracy::random_block(n, 2 * n),
                       b = sirno_accuracy::random_block(n, 2 * n + 1);
    double sum = 0, magnitude = 0;
    for (uint32_t i = 0; i < n; ++i) {
      sum += double{a[i]} * b[i];
      magnitude += std::abs(double{a[i]} * b[i]);
    }
    EXPECT_NEAR(SIRNO_DotProdReal_FLT(a.data(), b.data(), n), sum,
                n * 1.01 * sirno_accuracy::kUnitRoundoff * magnitude)
        << "N = " << n;
  }
}

TEST(SirnoDotProdReal, EmptyBlocksGiveZero) { EXPECT_EQ(SIRNO_DotProdReal_FLT(nullptr, nullptr, 0), 0.0f); }

}  // namespace
