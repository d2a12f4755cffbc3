// The 32-bit KORA primitives against the 128-bit reference: every pair of the
// edge corpus (0, +-1 LSB, extremes, powers of two and their neighbours) and
// fixed-seed random operands.
#include <gtest/gtest.h>

#include "kora.h"
#include "kora_reference.h"
#include "sweep.h"

namespace {

// Checks the 32-bit primitives on chosen and random operands, as 2^64 pairs cannot be swept. Three
// tables pair library and reference functions for the parameterised suites, which compare both
// results as int64_t and report the mismatches together. Other tests cover what those suites reach
// poorly or state as a property: rounding at half steps, the one product that gives the minimum,
// the error of the quotients and the sign rule of KORA_DivSat_F32. Pair tests draw two random
// values per case, so their vectors hold twice kRandomCases.
constexpr size_t kRandomCases = 2000000;

// Unlike its 16-bit counterpart it has no result width, because the suite prints every result as
// 32 bits.
struct BinaryOp {
  const char* name;
  int64_t (*library)(int32_t, int32_t);
  int64_t (*reference)(int64_t, int64_t);
};

void PrintTo(const BinaryOp& op, std::ostream* out) { *out << op.name; }

// Rows whose reference takes a width fix it at 32 in a lambda; the multiply and divide references
// are entered directly because they already have the library's two-operand shape.
const BinaryOp kBinaryOps[] = {
    {"KORA_Add_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_Add_F32(a, b); },
     [](int64_t a, int64_t b) { return ref::add(a, b, 32); }},
    {"KORA_Sub_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_Sub_F32(a, b); },
     [](int64_t a, int64_t b) { return ref::sub(a, b, 32); }},
    {"KORA_AddSat_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_AddSat_F32(a, b); },
     [](int64_t a, int64_t b) { return ref::addsat(a, b, 32); }},
    {"KORA_SubSat_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_SubSat_F32(a, b); },
     [](int64_t a, int64_t b) { return ref::subsat(a, b, 32); }},
    {"KORA_Mul_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_Mul_F32(a, b); }, ref::mul_f32},
    {"KORA_MulSat_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_MulSat_F32(a, b); },
     ref::mulsat_f32},
    {"KORA_Div_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_Div_F32(a, b); }, ref::div_f32},
    {"KORA_DivSat_F32", [](int32_t a, int32_t b) -> int64_t { return KORA_DivSat_F32(a, b); },
     ref::divsat_f32},
};

class KoraF32Binary : public testing::TestWithParam<BinaryOp> {};

// Runs three passes through the same check: all corpus pairs, random pairs, and random pairs with
// a reduced first operand. Both corpus loops cover the whole corpus, so each pair is met in both
// orders.
TEST_P(KoraF32Binary, MatchesReferenceOnCorpusPairsAndRandomPairs) {
  const BinaryOp& op = GetParam();
  const auto corpus = sweep::corpus(32);
  const auto random = sweep::random_values(32, 2 * kRandomCases, 32);
  sweep::Failures failures;
  auto check = [&](int64_t a, int64_t b) {
    int64_t got = op.library(static_cast<int32_t>(a), static_cast<int32_t>(b)), want = op.reference(a, b);
    if (got != want)
      failures.add(sweep::hex(a, 32) + ", " + sweep::hex(b, 32) + ": " + sweep::hex(got, 32) +
                   ", reference " + sweep::hex(want, 32));
  };
  for (int64_t a : corpus)
    for (int64_t b : corpus) check(a, b);
  // Case i owns elements 2i and 2i + 1, so the last case reads the last element, and no state
  // passes between iterations except failures.
  sweep::parallel_for(0, kRandomCases, [&](int64_t i) { check(random[2 * i], random[2 * i + 1]); });
  // Random magnitudes rarely fall in a quotient's domain |a| < |b|: pair each with a smaller one too.
  sweep::parallel_for(0, kRandomCases, [&](int64_t i) {
    // The low five bits of the value choose its own shift of 0 to 31, which spreads the magnitudes
    // evenly over the scales: 0x40000004 is shifted by 4 and becomes 0x04000000. A negative value
    // keeps its sign and shrinks no further than -1.
    int64_t b = random[2 * i], a = random[2 * i + 1] >> (random[2 * i + 1] & 31);
    check(a, b);
  });
  EXPECT_EQ(failures.count(), 0u) << op.name << ": " << failures.summary();
}

INSTANTIATE_TEST_SUITE_P(AllOps, KoraF32Binary, testing::ValuesIn(kBinaryOps),
                         [](const testing::TestParamInfo<BinaryOp>& info) {
                           return std::string(info.param.name);
                         });

// Holds one-operand primitives, among them the two that return a 16-bit result, which is widened
// to int64_t like the others.
struct UnaryOp {
  const char* name;
  int64_t (*library)(int32_t);
  int64_t (*reference)(int64_t);
};

void PrintTo(const UnaryOp& op, std::ostream* out) { *out << op.name; }

const UnaryOp kUnaryOps[] = {
    {"KORA_Neg_F32", [](int32_t a) -> int64_t { return KORA_Neg_F32(a); },
     [](int64_t a) { return ref::neg(a, 32); }},
    {"KORA_NegSat_F32", [](int32_t a) -> int64_t { return KORA_NegSat_F32(a); },
     [](int64_t a) { return ref::negsat(a, 32); }},
    {"KORA_Abs_F32", [](int32_t a) -> int64_t { return KORA_Abs_F32(a); },
     [](int64_t a) { return ref::abs(a, 32); }},
    {"KORA_AbsSat_F32", [](int32_t a) -> int64_t { return KORA_AbsSat_F32(a); },
     [](int64_t a) { return ref::abssat(a, 32); }},
    {"KORA_Norm_F32", [](int32_t a) -> int64_t { return KORA_Norm_F32(a); },
     [](int64_t a) { return ref::norm(a, 32); }},
    {"KORA_RndSat_F16F32", [](int32_t a) -> int64_t { return KORA_RndSat_F16F32(a); }, ref::rndsat_f16f32},
    {"KORA_Trunc_F16F32", [](int32_t a) -> int64_t { return KORA_Trunc_F16F32(a); }, ref::trunc_f16f32},
};

class KoraF32Unary : public testing::TestWithParam<UnaryOp> {};

TEST_P(KoraF32Unary, MatchesReferenceOnCorpusAndRandomOperands) {
  const UnaryOp& op = GetParam();
  // The corpus goes first and the random operands are appended, so a single loop serves both.
  auto operands = sweep::corpus(32);
  auto random = sweep::random_values(32, kRandomCases, 33);
  operands.insert(operands.end(), random.begin(), random.end());
  sweep::Failures failures;
  for (int64_t a : operands) {
    int64_t got = op.library(static_cast<int32_t>(a)), want = op.reference(a);
    if (got != want)
      failures.add(sweep::hex(a, 32) + ": " + sweep::hex(got, 32) + ", reference " + sweep::hex(want, 32));
  }
  EXPECT_EQ(failures.count(), 0u) << op.name << ": " << failures.summary();
}

INSTANTIATE_TEST_SUITE_P(AllOps, KoraF32Unary, testing::ValuesIn(kUnaryOps),
                         [](const testing::TestParamInfo<UnaryOp>& info) {
                           return std::string(info.param.name);
                         });

// The rounding conversion around every multiple of 0x10000: ties, and the bound.
TEST(KoraRndSat, MatchesReferenceAroundEveryHalfStep) {
  sweep::Failures failures;
  for (int64_t step = -32768; step <= 32767; ++step)
    for (int64_t offset : {0x7FFF, 0x8000, 0x8001, 0xFFFF}) {
      // At step 32767 the offset 0xFFFF gives 0x7FFFFFFF. Rounding that up would give 32768, which
      // does not fit in 16 bits, so the top step exercises the saturation.
      int64_t a = step * 65536 + offset;
      if (a > INT32_MAX) continue;
      int64_t got = KORA_RndSat_F16F32(static_cast<int32_t>(a)), want = ref::rndsat_f16f32(a);
      if (got != want)
        failures.add(sweep::hex(a, 32) + ": " + sweep::hex(got, 16) + ", reference " + sweep::hex(want, 16));
    }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

// As in the 16-bit tests, signed_count picks the counts and must agree with the cast in the row,
// or the two sides would be given different counts.
struct ShiftOp {
  const char* name;
  int64_t (*library)(int32_t, int);
  int64_t (*reference)(int64_t, int);
  bool signed_count;
};

void PrintTo(const ShiftOp& op, std::ostream* out) { *out << op.name; }

const ShiftOp kShiftOps[] = {
    {"KORA_ShR_F32", [](int32_t a, int n) -> int64_t { return KORA_ShR_F32(a, static_cast<uint16_t>(n)); },
     ref::shr, false},
    {"KORA_ShL_F32", [](int32_t a, int n) -> int64_t { return KORA_ShL_F32(a, static_cast<uint16_t>(n)); },
     [](int64_t a, int n) { return ref::shl(a, n, 32); }, false},
    {"KORA_ShLSat_F32",
     [](int32_t a, int n) -> int64_t { return KORA_ShLSat_F32(a, static_cast<uint16_t>(n)); },
     [](int64_t a, int n) { return ref::shlsat(a, n, 32); }, false},
    {"KORA_Round_F32",
     [](int32_t a, int n) -> int64_t { return KORA_Round_F32(a, static_cast<uint16_t>(n)); },
     [](int64_t a, int n) { return ref::round_to(a, n, 32); }, false},
    {"KORA_ShBi_F32", [](int32_t a, int n) -> int64_t { return KORA_ShBi_F32(a, static_cast<int16_t>(n)); },
     [](int64_t a, int n) { return ref::shbi(a, n, 32); }, true},
    {"KORA_ShBiSat_F32",
     [](int32_t a, int n) -> int64_t { return KORA_ShBiSat_F32(a, static_cast<int16_t>(n)); },
     [](int64_t a, int n) { return ref::shbisat(a, n, 32); }, true},
};

class KoraF32Shift : public testing::TestWithParam<ShiftOp> {};

TEST_P(KoraF32Shift, MatchesReferenceForEveryCount) {
  const ShiftOp& op = GetParam();
  auto operands = sweep::corpus(32);
  // Far fewer random operands than elsewhere, because every one of them is repeated for each shift
  // count.
  auto random = sweep::random_values(32, 20000, 34);
  operands.insert(operands.end(), random.begin(), random.end());
  sweep::Failures failures;
  for (int n : sweep::shift_counts(32, op.signed_count))
    for (int64_t a : operands) {
      int64_t got = op.library(static_cast<int32_t>(a), n), want = op.reference(a, n);
      if (got != want)
        failures.add(sweep::hex(a, 32) + " by " + std::to_string(n) + ": " + sweep::hex(got, 32) +
                     ", reference " + sweep::hex(want, 32));
    }
  EXPECT_EQ(failures.count(), 0u) << op.name << ": " << failures.summary();
}

INSTANTIATE_TEST_SUITE_P(AllOps, KoraF32Shift, testing::ValuesIn(kShiftOps),
                         [](const testing::TestParamInfo<ShiftOp>& info) {
                           return std::string(info.param.name);
                         });

// A product result of 0x80000000 comes only from -1 x -1, which is what lets
// the saturating forms test for that one value.
TEST(KoraF32Mul, GivesTheMinimumOnlyForMinusOneSquared) {
  const auto corpus = sweep::corpus(32);
  for (int64_t a : corpus)
    for (int64_t b : corpus)
      if (a != INT32_MIN || b != INT32_MIN) {
        // The nearest exact product, -1 x 0x7FFFFFFF, is 0x80000001, just one above the minimum,
        // so an error of a single unit there would break the rule. ASSERT ends the test at the
        // first such pair.
        ASSERT_NE(KORA_Mul_F32(static_cast<int32_t>(a), static_cast<int32_t>(b)), INT32_MIN)
            << sweep::hex(a, 32) << " x " << sweep::hex(b, 32);
      }
}

// In their domain |a| < |b| both quotients stay close to the exact one: the
// divisor keeps 15 or 16 significant bits and the quotient 16.
TEST(KoraF32Div, QuotientsApproximateTheExactOneInTheirDomain) {
  const auto random = sweep::random_values(32, 2 * kRandomCases, 36);
  sweep::Failures failures;
  for (size_t i = 0; i + 1 < random.size(); i += 2) {
    // The dividend is scaled down by its own low bits, as in the pair test above; otherwise about
    // half of the pairs would be lost to the domain check.
    int64_t b = random[i], a = random[i + 1] >> (random[i + 1] & 31);
    // This also drops b == 0, as no |a| is below 0.
    if (std::abs(a) >= std::abs(b)) continue;
    // Multiplying by 2^31 puts the real ratio on the scale of the 32-bit result. Both operands
    // convert to double exactly.
    double exact = static_cast<double>(a) / static_cast<double>(b) * 2147483648.0;
    // One part in 8192 allows for the shortened divisor, and 65536 is one unit of the upper 16
    // bits, for the shortened quotient. An exact value of 0x40000000 may thus be off by 131072 +
    // 65536 = 196608.
    double bound = std::abs(exact) / 8192.0 + 65536.0;
    // The braces widen both results to int64_t, so the list has one element type and both forms
    // face the same bound.
    for (int64_t got : {int64_t{KORA_Div_F32(static_cast<int32_t>(a), static_cast<int32_t>(b))},
                        int64_t{KORA_DivSat_F32(static_cast<int32_t>(a), static_cast<int32_t>(b))}}) {
      if (std::abs(static_cast<double>(got) - exact) > bound)
        failures.add(sweep::hex(a, 32) + " / " + sweep::hex(b, 32) + ": " + sweep::hex(got, 32));
    }
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

// The saturating quotient of operands of different signs is the bitwise
// complement of the magnitude quotient, one below its negation: a magnitude
// that truncates to zero gives -1. Models stored with the library rely on it.
TEST(KoraF32DivSat, NegativeQuotientIsTheComplementOfTheMagnitude) {
  const auto random = sweep::random_values(32, 2 * kRandomCases, 37);
  for (size_t i = 0; i + 1 < random.size(); i += 2) {
    // Setting the low bit keeps the divisor away from 0. The pairs are not limited to |a| < |b|,
    // so the sign rule is also checked where the quotient saturates.
    int64_t b = random[i] | 1, a = random[i + 1] >> (random[i + 1] & 31);
    // A zero dividend has no sign: -0 would repeat the same call and compare its result with its
    // own complement, which can never match. INT32_MIN is left out because its magnitude 2^31 does
    // not fit in int32_t.
    if (a == 0 || a == INT32_MIN || b == INT32_MIN) continue;
    // The quotient of the two magnitudes is the base value; the two assertions then make first the
    // dividend and then the divisor negative. A magnitude of 5 must give ~5 = -6 both times.
    int32_t magnitude = KORA_DivSat_F32(static_cast<int32_t>(std::abs(a)), static_cast<int32_t>(std::abs(b)));
    ASSERT_EQ(KORA_DivSat_F32(static_cast<int32_t>(-std::abs(a)), static_cast<int32_t>(std::abs(b))),
              ~magnitude)
        << sweep::hex(a, 32) << " / " << sweep::hex(b, 32);
    ASSERT_EQ(KORA_DivSat_F32(static_cast<int32_t>(std::abs(a)), static_cast<int32_t>(-std::abs(b))),
              ~magnitude)
        << sweep::hex(a, 32) << " / " << sweep::hex(b, 32);
  }
  // By the sign rule -1 is ~0, so the quotient 1 / 0x7FFFFFFF has truncated to 0; a magnitude of 1
  // would have given -2.
  EXPECT_EQ(KORA_DivSat_F32(-1, 0x7FFFFFFF), -1);
}

}  // namespace
