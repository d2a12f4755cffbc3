// The FLT forms and the conversions between float and the fractional formats
// against references written in wider arithmetic: double for the single
// operations (its rounding to single is innocuous), long double where a
// 64-bit integer must be rounded once, and the stated steps for the
// multiply-accumulates and the compensated two-product sum.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "kora.h"
#include "sweep.h"

namespace {

// Checks the single-precision KORA calls, and those that go between float and 16- or 32-bit
// fractions, against references computed in wider types. Float operands come from
// float_operands(), a fixed corpus followed by random values; integer ones come from full ranges,
// sweep's corpus and random values. The large sweeps gather mismatches in a sweep::Failures and
// expect a count of zero at the end, while the tests that use ASSERT stop at the first mismatch.
static_assert(std::numeric_limits<long double>::digits >= 64, "the references round 64-bit integers once");

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

// Comparing patterns tells 0.0 from -0.0, which == calls equal, and lets a NaN match itself.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
float of_bits(uint32_t u) { return std::bit_cast<float>(u); }

std::string show(float v) {
  std::ostringstream out;
  out << v << " [" << sweep::hex(bits(v), 32) << "]";
  return out.str();
}

// Equal bits, or both NaN: a NaN's payload is not part of any rule.
bool same(float got, float want) { return bits(got) == bits(want) || (std::isnan(got) && std::isnan(want)); }

// Zeros, subnormals, the extremes, values around 1 and the fractional steps, infinities and NaNs.
std::vector<float> float_corpus() {
  std::vector<float> values;
  for (float v :
       {0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
        std::numeric_limits<float>::min() / 2, 0x1p-31f, 0x1p-15f, 0.25f, 0.5f, 0.99999f, 1.0f - 0x1p-24f,
        1.0f, 1.0f + 0x1p-23f, 1.5f, 2.0f, 3.14159265f, 32768.0f, 1e20f, kMax, kInf})
    for (float sign : {1.0f, -1.0f}) values.push_back(sign * v);
  // Two quiet NaNs that differ in sign, a signalling one (top fraction bit clear) and a quiet one
  // with a payload.
  for (uint32_t nan : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0x7FC12345u}) values.push_back(of_bits(nan));
  return values;
}

// Random bit patterns (every kind of float) and random values in [-2, 2].
std::vector<float> random_floats(size_t count, uint64_t stream) {
  std::mt19937_64 random(sweep::kSeed + stream);
  std::uniform_real_distribution<double> near_one(-2.0, 2.0);
  std::vector<float> values(count);
  // Odd indices take 32 random bits as a pattern, which spreads over all exponents; even ones stay
  // near the saturation limits at 1 and -1.
  for (size_t i = 0; i < count; ++i)
    values[i] = i % 2 ? of_bits(static_cast<uint32_t>(random())) : static_cast<float>(near_one(random));
  return values;
}

std::vector<float> float_operands(size_t random_count, uint64_t stream) {
  auto values = float_corpus();
  auto random = random_floats(random_count, stream);
  values.insert(values.end(), random.begin(), random.end());
  return values;
}

// ---- references

// A float in [-1, 1) times 2^fraction_bits, truncated toward zero; 1.0 and
// above give the maximum, below -1.0 the minimum, NaN 0.
int64_t fractional_of(float a, int fraction_bits) {
  // NaN is tested first because it fails both range comparisons and would reach the cast to an
  // integer, which is undefined for it. The scaling only moves the exponent and is exact in
  // double: 0.99999f with 15 bits becomes about 32767.67, cut to 32767.
  int64_t one = int64_t{1} << fraction_bits;
  if (std::isnan(a)) return 0;
  if (a >= 1.0f) return one - 1;
  if (a < -1.0f) return -one;
  return static_cast<int64_t>(std::trunc(static_cast<double>(a) * static_cast<double>(one)));
}

float single_product(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }

float convert_flt_f16(int64_t a, int64_t b) {
  if (b >= 0) return static_cast<float>(static_cast<double>(2 * a * b) / 0x1p31);
  // -32768 has its magnitude capped at 32767, so a = 32767 already reaches 1.0. Inside the limits
  // the quotient counts: a = 8192 with b = -16384 gives 0.5.
  int64_t magnitude = b == INT16_MIN ? INT16_MAX : -b;
  if (a >= magnitude) return 1.0f;
  if (a <= b) return -1.0f;
  return static_cast<float>(static_cast<double>(a) / static_cast<double>(magnitude));
}

float convert_flt_f32(int64_t a, int64_t b) {
  // The product is at most 2^62 in magnitude, so it fits int64_t and the long double exactly, and
  // dividing by a power of two keeps it exact; only the cast to float rounds.
  if (b >= 0) return static_cast<float>(static_cast<long double>(a * b) / 0x1p62L);
  int64_t magnitude = b == INT32_MIN ? INT32_MAX : -b;
  if (a >= magnitude) return 1.0f;
  if (a <= b) return -1.0f;
  // Unlike the multiplying branch, this one rounds each operand to float before dividing. For b =
  // INT32_MIN the magnitude 2147483647 becomes 2^31, so a = 2^30 gives exactly 0.5.
  float fa = static_cast<float>(static_cast<double>(a)),
        fb = static_cast<float>(static_cast<double>(magnitude));
  return static_cast<float>(static_cast<double>(fa) / static_cast<double>(fb));
}

// The four steps of the compensated sum; a sum of the rounded products that
// is not finite is the result.
float vmac_steps(float a, float b, float c, float d) {
  double x = static_cast<double>(a) * b, y = static_cast<double>(c) * d;
  float p1 = static_cast<float>(x), p2 = static_cast<float>(y);
  float e1 = static_cast<float>(x - p1), e2 = static_cast<float>(y - p2);
  float s = e1 + e2, t = p1 + p2;
  // When p1 overflows to infinity, e1 becomes the opposite infinity and s + t would be NaN, so t
  // must be returned first: kMax x kMax plus a zero product gives infinity.
  if (!std::isfinite(t)) return t;
  return s + t;
}

// Several forms of the same operands against their references.
struct Outcome {
  const char* form;
  float got, want;
};

// operands() describes them, only for a mismatch.
template <class Describe>
void check_outcomes(sweep::Failures& failures, Describe operands, std::initializer_list<Outcome> outcomes) {
  for (const Outcome& o : outcomes)
    if (!same(o.got, o.want))
      failures.add(std::string(o.form) + " " + operands() + ": " + show(o.got) + ", reference " +
                   show(o.want));
}

// ---- one operand

TEST(KoraFlt, SignOperationsWorkOnTheSignBitAlone) {
  for (float a : float_operands(200000, 70)) {
    float negated = of_bits(bits(a) ^ 0x80000000u);
    EXPECT_EQ(bits(KORA_Neg_FLT(a)), bits(negated)) << show(a);
    // The comparison is false for -0.0f and for NaNs, so these are expected back with their bits
    // unchanged, sign included: 0x80000000 stays 0x80000000.
    EXPECT_EQ(bits(KORA_Abs_FLT(a)), bits(a < 0.0f ? negated : a)) << show(a);
  }
}

TEST(KoraFlt, FractionalToFloatWithoutScaleIsExactOrNearest) {
  for (int64_t a = INT16_MIN; a <= INT16_MAX; ++a)
    ASSERT_EQ(KORA_ConvertPU_FLTF16(static_cast<int16_t>(a)), static_cast<double>(a) / 32768.0) << a;
  auto operands = sweep::corpus(32);
  auto random = sweep::random_values(32, 1000000, 71);
  operands.insert(operands.end(), random.begin(), random.end());
  // A Q31 value can need more than a float's 24 bits; the quotient is exact in double and the cast
  // rounds it once, so INT32_MAX gives 1.0f.
  for (int64_t a : operands)
    ASSERT_EQ(bits(KORA_ConvertPU_FLTF32(static_cast<int32_t>(a))),
              bits(static_cast<float>(static_cast<double>(a) / 0x1p31)))
        << sweep::hex(a, 32);
}

TEST(KoraFlt, FloatToFractionalWithoutScaleTruncatesAndSaturates) {
  auto operands = float_operands(1000000, 72);
  // Every float within a few steps of the boundaries.
  for (float edge : {1.0f, -1.0f, 0.0f, 0x1p-15f, -0x1p-15f, 0x1p-31f})
    for (float v = edge, w = edge, i = 0; i < 64; ++i) {
      // The walks go outwards from the edge, which float_corpus() already holds; from 0.0f they
      // cross subnormals, whose expected result is 0.
      operands.push_back(v = std::nextafter(v, kInf));
      operands.push_back(w = std::nextafter(w, -kInf));
    }
  for (float a : operands) {
    ASSERT_EQ(KORA_ConvertPU_F16FLT(a), fractional_of(a, 15)) << show(a);
    ASSERT_EQ(KORA_ConvertPU_F32FLT(a), fractional_of(a, 31)) << show(a);
  }
}

// ---- two operands

TEST(KoraFlt, SingleOperationsAreRoundedOnce) {
  const auto operands = float_operands(2000, 73);
  sweep::Failures failures;
  for (float a : operands)
    for (float b : operands) {
      // Double's 53 bits exceed the 2 x 24 + 2 = 50 at which rounding to double and then to single
      // equals rounding once, for all four operations.
      double x = a, y = b;
      check_outcomes(failures, [&] { return show(a) + ", " + show(b); },
                     {{"Add", KORA_Add_FLT(a, b), static_cast<float>(x + y)},
                      {"Sub", KORA_Sub_FLT(a, b), static_cast<float>(x - y)},
                      {"Mul", KORA_Mul_FLT(a, b), static_cast<float>(x * y)},
                      {"Div", KORA_Div_FLT(a, b), static_cast<float>(x / y)}});
    }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(KoraFlt, FloatToFractionalWithScaleMultipliesWhateverTheSign) {
  const auto operands = float_operands(1500, 74);
  sweep::Failures failures;
  for (float a : operands)
    for (float b : operands) {
      // The product is rounded to single before it is truncated: 1 + 2^-23 times 0.5 x (1 - 2^-23)
      // rounds up to 0.5 and gives 16384 in Q15, where truncating the exact product would give
      // 16383. Zero times infinity is NaN and so gives 0.
      float p = single_product(a, b);
      int64_t got16 = KORA_Convert_F16FLT(a, b), got32 = KORA_Convert_F32FLT(a, b);
      if (got16 != fractional_of(p, 15) || got32 != fractional_of(p, 31))
        failures.add(show(a) + " x " + show(b) + ": " + sweep::hex(got16, 16) + ", " + sweep::hex(got32, 32));
    }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

// A check of a fractional-to-float conversion with a scale against its reference.
template <class Library, class Reference>
auto conversion_check(sweep::Failures& failures, int bits, Library library, Reference reference) {
  // failures is held by reference and must outlive the returned check. Here bits is the operand
  // width and hides the function bits().
  return [&failures, bits, library, reference](int64_t a, int64_t b) {
    float got = library(a, b), want = reference(a, b);
    if (!same(got, want))
      failures.add(sweep::hex(a, bits) + ", " + sweep::hex(b, bits) + ": " + show(got) + ", reference " +
                   show(want));
  };
}

TEST(KoraFlt, Q15ToFloatWithScaleMultipliesOrDivides) {
  auto partners = sweep::corpus(16);
  auto random = sweep::random_values(16, 64, 75);
  partners.insert(partners.end(), random.begin(), random.end());
  sweep::Failures failures;
  auto check = conversion_check(
      failures, 16,
      [](int64_t a, int64_t b) {
        return KORA_Convert_FLTF16(static_cast<int16_t>(a), static_cast<int16_t>(b));
      },
      convert_flt_f16);
  // The end is exclusive. Each value is tried on both sides of each partner because the operands
  // are not interchangeable: the sign of b alone picks product or quotient.
  sweep::parallel_for(INT16_MIN, INT16_MAX + 1, [&](int64_t v) {
    for (int64_t partner : partners) {
      check(v, partner);
      check(partner, v);
    }
  });
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(KoraFlt, Q31ToFloatWithScaleRoundsTheExactProductOnce) {
  const auto corpus = sweep::corpus(32);
  const auto random = sweep::random_values(32, 2000000, 76);
  sweep::Failures failures;
  auto check = conversion_check(
      failures, 32,
      [](int64_t a, int64_t b) {
        return KORA_Convert_FLTF32(static_cast<int32_t>(a), static_cast<int32_t>(b));
      },
      convert_flt_f32);
  for (int64_t a : corpus)
    for (int64_t b : corpus) check(a, b);
  for (size_t i = 0; i + 1 < random.size(); i += 2) check(random[i], random[i + 1]);
  // Magnitudes below the scale's, where a negative scale divides.
  for (size_t i = 0; i + 1 < random.size(); i += 2)
    check(random[i] >> (random[i + 1] & 31), -std::abs(random[i + 1]));
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

// ---- three and four operands

TEST(KoraFlt, MultiplyAccumulatesFormTheSumInDoubleAndRoundOnce) {
  const auto operands = float_operands(150, 77);
  sweep::Failures failures;
  for (float a : operands)
    for (float b : operands)
      for (float c : operands) {
        // The product is exact, but the sum is rounded to double before the cast, so this is not a
        // fused multiply-add. For b = 24929, c = 673 and a = 2^-40 the product is 16777217; a is
        // lost in the double sum and the tie goes to 16777216, where one rounding of the exact sum
        // would give 16777218.
        double product = static_cast<double>(b) * c;
        check_outcomes(failures, [&] { return show(a) + ", " + show(b) + ", " + show(c); },
                       {{"Mac", KORA_Mac_FLT(a, b, c), static_cast<float>(product + a)},
                        {"Msu", KORA_Msu_FLT(a, b, c), static_cast<float>(a - product)},
                        {"Mnac", KORA_Mnac_FLT(a, b, c), static_cast<float>(product - a)}});
      }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(KoraFlt, TwoProductSumFollowsItsFourSteps) {
  const auto corpus = float_corpus();
  const auto random = random_floats(4 * 1000000, 78);
  sweep::Failures failures;
  auto check = [&](float a, float b, float c, float d) {
    float got = KORA_VMac_FLT(a, b, c, d), want = vmac_steps(a, b, c, d);
    if (!same(got, want))
      failures.add(show(a) + ", " + show(b) + ", " + show(c) + ", " + show(d) + ": " + show(got) +
                   ", reference " + show(want));
  };
  // The step of three thins out the 42 corpus values but, being odd, still alternates signs; it
  // lands on +infinity at index 36 and a NaN at 39.
  for (size_t i = 0; i < corpus.size(); i += 3)
    for (float b : corpus)
      for (float c : corpus)
        for (float d : {1.0f, -0.5f, kInf}) check(corpus[i], b, c, d);
  for (size_t i = 0; i + 3 < random.size(); i += 4)
    check(random[i], random[i + 1], random[i + 2], random[i + 3]);
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

// The compensation recovers what the rounded products lose: a x b minus its
// own rounded product is the rounding error, exact in single precision.
TEST(KoraFlt, TwoProductSumRecoversTheRoundingErrorOfAProduct) {
  std::mt19937_64 random(sweep::kSeed + 79);
  std::uniform_real_distribution<double> significand(1.0, 2.0);
  // These exponents keep the error representable: each factor's lowest bit is worth at least
  // 2^-63, so the error is a multiple of 2^-126, the smallest normal single.
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 200000; ++i) {
    float a = static_cast<float>(std::ldexp(significand(random), exponent(random)));
    float b = static_cast<float>(-std::ldexp(significand(random), exponent(random)));
    float p = a * b;
    double error = static_cast<double>(a) * b - p;
    ASSERT_EQ(static_cast<double>(static_cast<float>(error)), error);
    // The second product is exactly -p, so the two rounded products cancel and the result is the
    // rounding error of a x b alone.
    ASSERT_EQ(KORA_VMac_FLT(a, b, -p, 1.0f), static_cast<float>(error)) << show(a) << " x " << show(b);
  }
}

}  // namespace
