// The 16-bit KORA primitives against the wide-integer reference: unary
// operations, shifts and rounding exhaustively for every count (also outside
// the domain), operand pairs with either operand over all 65,536 values and
// the other from the edge corpus and fixed-seed random values (all 2^32
// pairs with KV_MATHLIB_EXHAUSTIVE=1).
#include <gtest/gtest.h>

#include "kora.h"
#include "kora_reference.h"
#include "sweep.h"

namespace {

// Pairs each 16-bit primitive with a reference function in one of three tables, and runs a
// parameterised suite per table that feeds both sides the same operands. Library results are
// widened to int64_t, so one function-pointer type serves 16-bit and 32-bit results; result_bits
// only sets the width of the hex text in messages. Mismatches are gathered in a sweep::Failures
// and asserted once after the loop, so a broken primitive gives one summary. The last test checks
// the quotient with plain integer arithmetic instead of the reference.
struct BinaryOp {
  const char* name;
  int64_t (*library)(int16_t, int16_t);
  int64_t (*reference)(int64_t, int64_t);
  int result_bits;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a parameter,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const BinaryOp& op, std::ostream* out) { *out << op.name; }

// The lambdas capture nothing, which is what lets them convert to plain function pointers.
// Reference functions that take a width get it fixed at 16 here; those made for one format are
// entered directly. A new row needs a unique name, as the name becomes the test name.
const BinaryOp kBinaryOps[] = {
    {"KORA_Add_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_Add_F16(a, b); },
     [](int64_t a, int64_t b) { return ref::add(a, b, 16); }, 16},
    {"KORA_Sub_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_Sub_F16(a, b); },
     [](int64_t a, int64_t b) { return ref::sub(a, b, 16); }, 16},
    {"KORA_AddSat_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_AddSat_F16(a, b); },
     [](int64_t a, int64_t b) { return ref::addsat(a, b, 16); }, 16},
    {"KORA_SubSat_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_SubSat_F16(a, b); },
     [](int64_t a, int64_t b) { return ref::subsat(a, b, 16); }, 16},
    {"KORA_Mul_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_Mul_F16(a, b); }, ref::mul_f16, 16},
    {"KORA_MulSat_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_MulSat_F16(a, b); },
     ref::mulsat_f16, 16},
    {"KORA_Mul_F32F16F16", [](int16_t a, int16_t b) -> int64_t { return KORA_Mul_F32F16F16(a, b); },
     ref::mul_f32f16f16, 32},
    {"KORA_MulSat_F32F16F16", [](int16_t a, int16_t b) -> int64_t { return KORA_MulSat_F32F16F16(a, b); },
     ref::mulsat_f32f16f16, 32},
    {"KORA_Div_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_Div_F16(a, b); }, ref::div_f16, 16},
    {"KORA_DivSat_F16", [](int16_t a, int16_t b) -> int64_t { return KORA_DivSat_F16(a, b); },
     ref::divsat_f16, 16},
    {"KORA_Convert_F32F16", [](int16_t a, int16_t b) -> int64_t { return KORA_Convert_F32F16(a, b); },
     ref::convert_f32f16, 32},
};

// The operands paired with every value: the corpus and fixed-seed random values.
std::vector<int64_t> partner_operands() {
  // Here the partners are all 65,536 values, so together with the sweep of the other operand every
  // one of the 2^32 pairs is met. The counter is 64 bits wide because an int16_t could never
  // exceed INT16_MAX and the loop would not end.
  if (sweep::exhaustive()) {
    std::vector<int64_t> all;
    for (int64_t b = INT16_MIN; b <= INT16_MAX; ++b) all.push_back(b);
    return all;
  }
  auto values = sweep::corpus(16);
  auto random = sweep::random_values(16, 64, 16);
  values.insert(values.end(), random.begin(), random.end());
  return values;
}

class KoraF16Binary : public testing::TestWithParam<BinaryOp> {};

TEST_P(KoraF16Binary, MatchesReferenceWithEitherOperandOverEveryValue) {
  const BinaryOp& op = GetParam();
  const auto partners = partner_operands();
  sweep::Failures failures;
  // Compares the full 64-bit values, so a result with the right low bits but the wrong sign
  // extension also counts as a mismatch. Its only shared write is to failures; keep it that way,
  // as it is called from the parallel_for body.
  auto check = [&](int64_t a, int64_t b) {
    int64_t got = op.library(static_cast<int16_t>(a), static_cast<int16_t>(b));
    int64_t want = op.reference(a, b);
    if (got != want)
      failures.add(sweep::hex(a, 16) + ", " + sweep::hex(b, 16) + ": " + sweep::hex(got, op.result_bits) +
                   ", reference " + sweep::hex(want, op.result_bits));
  };
  // The upper bound is exclusive, hence INT16_MAX + 1, which is computed as int and does not
  // overflow.
  sweep::parallel_for(INT16_MIN, INT16_MAX + 1, [&](int64_t v) {
    for (int64_t partner : partners) {
      check(v, partner);
      // Subtraction and division depend on the operand order, so each partner is tried on both
      // sides. In the exhaustive run the swapped pair turns up anyway when the sweep reaches it,
      // and checking it here would double the work.
      if (!sweep::exhaustive()) check(partner, v);
    }
  });
  EXPECT_EQ(failures.count(), 0u) << op.name << ": " << failures.summary();
}

INSTANTIATE_TEST_SUITE_P(AllOps, KoraF16Binary, testing::ValuesIn(kBinaryOps),
                         [](const testing::TestParamInfo<BinaryOp>& info) {
                           return std::string(info.param.name);
                         });

// Same layout as BinaryOp, with one operand.
struct UnaryOp {
  const char* name;
  int64_t (*library)(int16_t);
  int64_t (*reference)(int64_t);
  int result_bits;
};

void PrintTo(const UnaryOp& op, std::ostream* out) { *out << op.name; }

const UnaryOp kUnaryOps[] = {
    {"KORA_Neg_F16", [](int16_t a) -> int64_t { return KORA_Neg_F16(a); },
     [](int64_t a) { return ref::neg(a, 16); }, 16},
    {"KORA_NegSat_F16", [](int16_t a) -> int64_t { return KORA_NegSat_F16(a); },
     [](int64_t a) { return ref::negsat(a, 16); }, 16},
    {"KORA_Abs_F16", [](int16_t a) -> int64_t { return KORA_Abs_F16(a); },
     [](int64_t a) { return ref::abs(a, 16); }, 16},
    {"KORA_AbsSat_F16", [](int16_t a) -> int64_t { return KORA_AbsSat_F16(a); },
     [](int64_t a) { return ref::abssat(a, 16); }, 16},
    {"KORA_Norm_F16", [](int16_t a) -> int64_t { return KORA_Norm_F16(a); },
     [](int64_t a) { return ref::norm(a, 16); }, 16},
    {"KORA_ConvertPU_F32F16", [](int16_t a) -> int64_t { return KORA_ConvertPU_F32F16(a); },
     ref::convertpu_f32f16, 32},
};

class KoraF16Unary : public testing::TestWithParam<UnaryOp> {};

TEST_P(KoraF16Unary, MatchesReferenceForEveryOperand) {
  const UnaryOp& op = GetParam();
  sweep::Failures failures;
  // The range includes -32768, whose negation 32768 does not fit in 16 bits; it is the operand for
  // which wrapping and saturating negation or absolute value can differ.
  for (int64_t a = INT16_MIN; a <= INT16_MAX; ++a) {
    int64_t got = op.library(static_cast<int16_t>(a)), want = op.reference(a);
    if (got != want)
      failures.add(sweep::hex(a, 16) + ": " + sweep::hex(got, op.result_bits) + ", reference " +
                   sweep::hex(want, op.result_bits));
  }
  EXPECT_EQ(failures.count(), 0u) << op.name << ": " << failures.summary();
}

INSTANTIATE_TEST_SUITE_P(AllOps, KoraF16Unary, testing::ValuesIn(kUnaryOps),
                         [](const testing::TestParamInfo<UnaryOp>& info) {
                           return std::string(info.param.name);
                         });

// signed_count goes to sweep::shift_counts to choose the counts. It is true for the rows that cast
// the count to int16_t and false for those that cast it to uint16_t.
struct ShiftOp {
  const char* name;
  int64_t (*library)(int16_t, int);
  int64_t (*reference)(int64_t, int);
  bool signed_count;
};

void PrintTo(const ShiftOp& op, std::ostream* out) { *out << op.name; }

// Fixes the width at 16, as the lambdas do in the other rows.
int64_t round_reference(int64_t a, int n) { return ref::round_to(a, n, 16); }

// The library side narrows the count to 16 bits while the reference gets the int unchanged. Both
// see the same count only if it fits the row's type: -1 in an unsigned row would reach the library
// as 65535.
const ShiftOp kShiftOps[] = {
    {"KORA_ShR_F16", [](int16_t a, int n) -> int64_t { return KORA_ShR_F16(a, static_cast<uint16_t>(n)); },
     ref::shr, false},
    {"KORA_ShL_F16", [](int16_t a, int n) -> int64_t { return KORA_ShL_F16(a, static_cast<uint16_t>(n)); },
     [](int64_t a, int n) { return ref::shl(a, n, 16); }, false},
    {"KORA_Round_F16",
     [](int16_t a, int n) -> int64_t { return KORA_Round_F16(a, static_cast<uint16_t>(n)); }, round_reference,
     false},
    {"KORA_ShBi_F16", [](int16_t a, int n) -> int64_t { return KORA_ShBi_F16(a, static_cast<int16_t>(n)); },
     [](int64_t a, int n) { return ref::shbi(a, n, 16); }, true},
    {"KORA_ShBiSat_F16",
     [](int16_t a, int n) -> int64_t { return KORA_ShBiSat_F16(a, static_cast<int16_t>(n)); },
     [](int64_t a, int n) { return ref::shbisat(a, n, 16); }, true},
};

class KoraF16Shift : public testing::TestWithParam<ShiftOp> {};

TEST_P(KoraF16Shift, MatchesReferenceForEveryOperandAndCount) {
  const ShiftOp& op = GetParam();
  sweep::Failures failures;
  // The counts form the outer loop, so every count is tried with all 65,536 operands.
  for (int n : sweep::shift_counts(16, op.signed_count))
    for (int64_t a = INT16_MIN; a <= INT16_MAX; ++a) {
      int64_t got = op.library(static_cast<int16_t>(a), n), want = op.reference(a, n);
      if (got != want)
        failures.add(sweep::hex(a, 16) + " by " + std::to_string(n) + ": " + sweep::hex(got, 16) +
                     ", reference " + sweep::hex(want, 16));
    }
  EXPECT_EQ(failures.count(), 0u) << op.name << ": " << failures.summary();
}

INSTANTIATE_TEST_SUITE_P(AllOps, KoraF16Shift, testing::ValuesIn(kShiftOps),
                         [](const testing::TestParamInfo<ShiftOp>& info) {
                           return std::string(info.param.name);
                         });

// In its domain |a| < |b| the quotient is the truncated exact one.
TEST(KoraF16Div, IsTheTruncatedQuotientInItsDomain) {
  const auto random = sweep::random_values(16, 2 * 1000000, 18);
  sweep::Failures failures;
  // Takes the values two at a time; i + 1 < size keeps the second read in range for an odd length
  // too.
  for (size_t i = 0; i + 1 < random.size(); i += 2) {
    int64_t a = random[i], b = random[i + 1];
    if (std::abs(a) >= std::abs(b)) std::swap(a, b);
    // After the swap only |a| == |b| can still get here. Skipping it also removes a zero divisor,
    // since |a| < |b| implies b is not 0. The 64-bit operands let abs(-32768) be 32768.
    if (std::abs(a) >= std::abs(b)) continue;
    int64_t got = KORA_Div_F16(static_cast<int16_t>(a), static_cast<int16_t>(b));
    // C++ integer division truncates toward zero: 1 / -3 gives -32768 / 3 = -10922, not -10923.
    // With |a| < |b| the magnitude stays at or below 32767, so the expected value fits in 16 bits.
    if (got != a * 32768 / b)
      failures.add(sweep::hex(a, 16) + " / " + sweep::hex(b, 16) + ": " + sweep::hex(got, 16));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

}  // namespace
