// Square roots: both fractional forms side by side (the FPU form of the
// Cortex-A53 and Cortex-M4F builds, the integer form of the Cortex-M0 and M0+
// builds and the simulation), the build's own form, and the float root.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "telvo_accuracy.h"
#include "telvo_sqrt.h"

namespace {

struct FormExample {
  int32_t x;
  int32_t fpu;
  int32_t integer;
};

TEST(TelvoSqrt, DocumentedValuesOfBothF32Forms) {
  const FormExample table[] = {
      {0x40000000, 0x5A827980, 0x5A820000},  // 0.5
      {0x08000000, 0x20000000, 0x20000000},  // 0.0625
      {0x20000000, 0x40000000, 0x40000000},  // 0.25
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFF0000},  // rounds to 1.0 in single precision
      {1, 46340, 0},                         // truncated 2^15.5; v = 0
      {0, 0, 0},
      {-1, 0, 0},
      {INT32_MIN, 0, 0},
  };
  for (const auto& e : table) {
    EXPECT_EQ(telvo_sqrt_fpu_f32(e.x), e.fpu) << e.x;
    EXPECT_EQ(telvo_sqrt_int_f32(e.x), e.integer) << e.x;
  }
  for (int16_t x : {int16_t{0x7FFF}, int16_t{0x2000}}) {
    int16_t want = x == 0x7FFF ? 0x7FFF : 0x4000;
    EXPECT_EQ(telvo_sqrt_fpu_f16(x), want) << x;
    EXPECT_EQ(telvo_sqrt_int_f16(x), want) << x;
  }
  for (int32_t x = INT16_MIN; x <= 0; ++x) {
    ASSERT_EQ(telvo_sqrt_fpu_f16(static_cast<int16_t>(x)), 0) << x;
    ASSERT_EQ(telvo_sqrt_int_f16(static_cast<int16_t>(x)), 0) << x;
  }
}

// The integer form is floor(sqrt(v)) exactly: v = x/2 for F32 (shifted up by
// 16 bits), v = x 2^15 for F16. Every F16 value and sampled F32 values.
TEST(TelvoSqrt, IntegerFormIsTheFloorOfTheRoot) {
  auto floor_root = [](uint64_t v) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
  };
  for (int32_t x = 1; x <= INT16_MAX; ++x)
    ASSERT_EQ(static_cast<uint64_t>(telvo_sqrt_int_f16(static_cast<int16_t>(x))),
              floor_root(uint64_t(x) << 15))
        << x;
  for (uint64_t i = 0; i < (1u << 20); ++i) {
    int32_t x = accuracy::f32_input(i) & INT32_MAX;
    ASSERT_EQ(static_cast<uint64_t>(telvo_sqrt_int_f32(x)), floor_root(uint64_t(x) >> 1) << 16) << x;
  }
}

// The FPU form keeps about 24 bits, the integer form 16: they agree in the
// top bits, the integer F32 result within one step of 2^16 below the FPU
// one, and the F16 forms within one unit.
TEST(TelvoSqrt, FormsAgreeInTheTopBits) {
  for (int32_t x = 1; x <= INT16_MAX; ++x) {
    int16_t v = static_cast<int16_t>(x);
    ASSERT_LE(std::abs(telvo_sqrt_fpu_f16(v) - telvo_sqrt_int_f16(v)), 1) << x;
  }
  for (uint64_t i = 0; i < (1u << 20); ++i) {
    int32_t x = accuracy::f32_input(i) & INT32_MAX;
    int64_t difference = int64_t{telvo_sqrt_fpu_f32(x)} - telvo_sqrt_int_f32(x);
    ASSERT_GE(difference, -128) << x;
    ASSERT_LT(difference, 0x10000 + 128) << x;
  }
}

// The build's TELVO_Sqrt is one of the two forms, the same on every input.
TEST(TelvoSqrt, BuildUsesOneFormThroughout) {
  bool fpu = TELVO_Sqrt_F32(1) == 46340;
  ASSERT_TRUE(fpu || TELVO_Sqrt_F32(1) == 0);
  for (int32_t x = INT16_MIN; x <= INT16_MAX; ++x) {
    int16_t v = static_cast<int16_t>(x);
    ASSERT_EQ(TELVO_Sqrt_F16(v), fpu ? telvo_sqrt_fpu_f16(v) : telvo_sqrt_int_f16(v)) << x;
  }
  for (uint64_t i = 0; i < (1u << 20); ++i) {
    int32_t x = accuracy::f32_input(i);
    ASSERT_EQ(TELVO_Sqrt_F32(x), fpu ? telvo_sqrt_fpu_f32(x) : telvo_sqrt_int_f32(x)) << x;
  }
}

struct FloatExample {
  uint32_t x;     // bits of the input
  uint32_t root;  // bits of the result
};

// A negative input gives -0.0, not a NaN and not +0.0; zeros, NaN and
// infinity come back as they are.
TEST(TelvoSqrt, FloatRootEdgesAndRounding) {
  const FloatExample table[] = {
      {0xC0800000u, 0x80000000u},  // -4.0
      {0xBF800000u, 0x80000000u},  // -1.0
      {0x80000001u, 0x80000000u},  // the negative denormal closest to zero
      {0xFF800000u, 0x80000000u},  // -infinity
      {0x80000000u, 0x80000000u},  // -0.0
      {0x00000000u, 0x00000000u},  // +0.0
      {0x7FC00000u, 0x7FC00000u},  // quiet NaN
      {0xFFC00000u, 0xFFC00000u},  // a NaN with the sign bit is no negative number
      {0x7F800000u, 0x7F800000u},  // +infinity
      {0x40800000u, 0x40000000u},  // 4.0 gives exactly 2.0
      {0x3E800000u, 0x3F000000u},  // 0.25 gives exactly 0.5
  };
  for (const auto& e : table)
    EXPECT_EQ(accuracy::float_bits(TELVO_Sqrt_FLT(accuracy::bits_float(e.x))), e.root) << std::hex << e.x;
  EXPECT_EQ(TELVO_Sqrt_FLT(1.0e-40f), static_cast<float>(std::sqrt(double{1.0e-40f})));  // a denormal input
  // Correctly rounded: the double root rounded once to float.
  const uint64_t n = 1u << 20;
  for (uint64_t i = 0; i < n; ++i) {
    float x = accuracy::float_grid(i, n, 0x1p-149f, 3.4e38f);
    ASSERT_EQ(TELVO_Sqrt_FLT(x), static_cast<float>(std::sqrt(static_cast<double>(x)))) << x;
  }
}

}  // namespace
