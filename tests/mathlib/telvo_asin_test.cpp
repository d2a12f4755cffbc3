// Arc sine and arc cosine: the exact answers at -1, the row switches, the
// float branches, and both square-root forms behind the fixed-point ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "telvo_accuracy.h"
#include "telvo_acos.h"
#include "telvo_asin.h"
#include "telvo_sqrt.h"

namespace {

struct Example {
  const char* what;
  int64_t got;
  int64_t expected;
};

int32_t asin32(int32_t x) { return TELVO_Asin_F32(x, &f32telvoAsinCoef); }

TEST(TelvoAsin, DocumentedValuesBitForBit) {
  const Example table[] = {
      {"Asin_F16(-1.0) exactly", TELVO_Asin_F16(INT16_MIN, &f16telvoAsinCoef), -0x4000},
      {"Acos_F16(-1.0) exactly", TELVO_Acos_F16(INT16_MIN, &f16telvoAcosCoef), 0x7FFF},
      {"Asin_F16(0): row 0's constant, negated", TELVO_Asin_F16(0, &f16telvoAsinCoef), -1},
      {"Acos_F16(0)", TELVO_Acos_F16(0, &f16telvoAcosCoef), 0x4001},
      {"Asin_F32(0)", asin32(0), -12751},
      {"Acos_F32(0): 0x3FFFFFFF - Asin", TELVO_Acos_F32(0, &f32telvoAcosCoef), 0x3FFFFFFF + 12751},
  };
  for (const auto& e : table) EXPECT_EQ(e.got, e.expected) << e.what;
}

// -1.0 has no 1 - |x| above zero: the smallest positive value stands in, so
// the result is near, not at, -pi/2, and the row follows the build's root.
TEST(TelvoAsin, MinusOneGoesThroughTheRootOfTheSmallestValue) {
  for (auto root : {telvo_sqrt_fpu_f32, telvo_sqrt_int_f32}) {
    int32_t r = accuracy::asin_f32(INT32_MIN, root);
    EXPECT_NE(r, -0x40000000);
    EXPECT_NEAR(r, -0x40000000, 30000);
  }
  EXPECT_EQ(asin32(INT32_MIN), accuracy::asin_f32(INT32_MIN, TELVO_Sqrt_F32));
  // The integer root of 1 is 0: row 2's constant; the FPU root 46340: row 2 too.
  EXPECT_EQ(accuracy::asin_f32(INT32_MIN, telvo_sqrt_int_f32), -f32telvoAsinCoef.coef[2][4]);
}

// Row 0 up to 0x3FFFFFFE, the root rows from 0x3FFFFFFF; row 2 once the root
// is at most 0x6FF0000. A table that holds a marker in one row's constant
// only tells which row served.
TEST(TelvoAsin, RowsSwitchWhereTheTableSays) {
  auto marked = [](int row) {
    TELVO_AsinCoefTable_F32 t{};
    t.coef[row][4] = 0x1000 * (row + 1);
    return t;
  };
  const TELVO_AsinCoefTable_F32 rows[3] = {marked(0), marked(1), marked(2)};
  auto row_of = [&](int32_t x) {
    for (int r = 0; r < 3; ++r)
      if (TELVO_Asin_F32(x, &rows[r]) != 0) return r;
    return -1;
  };
  EXPECT_EQ(row_of(0x3FFFFFFE), 0);
  EXPECT_EQ(row_of(0x3FFFFFFF), 1);
  EXPECT_EQ(row_of(-0x3FFFFFFF), 1);
  // 1 - |x| whose root is just above and at 0x6FF0000 in either form.
  int32_t at_bound = INT32_MIN + static_cast<int32_t>((0x6FF0000ll * 0x6FF0000ll) >> 31);
  EXPECT_EQ(row_of(-at_bound), 2);
  EXPECT_EQ(row_of(0x7F000000), 1);
  EXPECT_EQ(row_of(INT32_MIN), 2);
}

TEST(TelvoAsin, FloatBranches) {
  const auto* a = &flttelvoAsinCoef;
  EXPECT_EQ(TELVO_Asin_FLT(0.004f, a), 0.004f);
  EXPECT_EQ(TELVO_Asin_FLT(-0.004f, a), -0.004f);
  for (float x : {0.005f, 0.2f, 0.40999f, 0.41f, 0.7f, 0.999f, 1.0f}) {
    EXPECT_NEAR(TELVO_Asin_FLT(x, a), std::asin(x), 2e-5) << x;
    EXPECT_EQ(TELVO_Asin_FLT(-x, a), -TELVO_Asin_FLT(x, a)) << x;
    EXPECT_NEAR(TELVO_Acos_FLT(x, &flttelvoAcosCoef), std::acos(x), 2e-5) << x;
    EXPECT_NEAR(TELVO_Acos_FLT(-x, &flttelvoAcosCoef), std::acos(-x), 2e-5) << x;
  }
  EXPECT_TRUE(std::isnan(TELVO_Asin_FLT(1.5f, a)));
  EXPECT_TRUE(std::isnan(TELVO_Acos_FLT(-1.5f, &flttelvoAcosCoef)));
}

}  // namespace
