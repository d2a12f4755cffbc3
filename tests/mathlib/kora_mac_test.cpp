// The multiply-accumulate family (Mac, Msu, Mnac, MacSat) and the two-product
// sums (VMac) in every fractional form against the wide-integer reference:
// each Q15 operand over all 65,536 values with the others from the edges,
// each Q31 operand over the edge corpus and random values, and fixed-seed
// random tuples.
#include <gtest/gtest.h>

#include <vector>

#include "kora.h"
#include "kora_reference.h"
#include "sweep.h"

namespace {

// Runs the library's multiply-accumulate and two-product calls beside their models in ref and
// compares the results as 64-bit integers. Each row of kOps wraps one such pair behind a common
// signature, an array of operands in and one integer out, so that a single parameterised test
// serves all forms. That test sweeps one operand position at a time with partners() in the others,
// then tries random tuples. A separate test relates the F16 accumulators to KORA_Mul_F16.
struct Op {
  const char* name;
  // The size is the number of operands and may not exceed 4, the length of the arrays the test
  // fills.
  std::vector<int> widths;  // of the operands, in order
  // Only sets the width in failure messages; results are compared in full.
  int result_bits;
  int64_t (*library)(const int64_t*);
  int64_t (*reference)(const int64_t*);
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// object's bytes.
void PrintTo(const Op& op, std::ostream* out) { *out << op.name; }

int16_t s16(int64_t v) { return static_cast<int16_t>(v); }
int32_t s32(int64_t v) { return static_cast<int32_t>(v); }

// Lambdas without captures convert to the plain function pointers of Op. The library ones spell
// out int64_t because a different return type would prevent that conversion; the ref functions
// return it already. Each name becomes part of a test name, so it must be unique and hold only
// letters, digits and underscores.
const Op kOps[] = {
    {"KORA_Mac_F16",
     {16, 16, 16},
     16,
     [](const int64_t* x) -> int64_t { return KORA_Mac_F16(s16(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::mac_f16(x[0], x[1], x[2]); }},
    {"KORA_Msu_F16",
     {16, 16, 16},
     16,
     [](const int64_t* x) -> int64_t { return KORA_Msu_F16(s16(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::msu_f16(x[0], x[1], x[2]); }},
    {"KORA_Mnac_F16",
     {16, 16, 16},
     16,
     [](const int64_t* x) -> int64_t { return KORA_Mnac_F16(s16(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::mnac_f16(x[0], x[1], x[2]); }},
    {"KORA_MacSat_F16",
     {16, 16, 16},
     16,
     [](const int64_t* x) -> int64_t { return KORA_MacSat_F16(s16(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::macsat_f16(x[0], x[1], x[2]); }},
    {"KORA_Mac_F32",
     {32, 32, 32},
     32,
     [](const int64_t* x) -> int64_t { return KORA_Mac_F32(s32(x[0]), s32(x[1]), s32(x[2])); },
     [](const int64_t* x) { return ref::mac_f32(x[0], x[1], x[2]); }},
    {"KORA_Msu_F32",
     {32, 32, 32},
     32,
     [](const int64_t* x) -> int64_t { return KORA_Msu_F32(s32(x[0]), s32(x[1]), s32(x[2])); },
     [](const int64_t* x) { return ref::msu_f32(x[0], x[1], x[2]); }},
    {"KORA_Mnac_F32",
     {32, 32, 32},
     32,
     [](const int64_t* x) -> int64_t { return KORA_Mnac_F32(s32(x[0]), s32(x[1]), s32(x[2])); },
     [](const int64_t* x) { return ref::mnac_f32(x[0], x[1], x[2]); }},
    {"KORA_MacSat_F32",
     {32, 32, 32},
     32,
     [](const int64_t* x) -> int64_t { return KORA_MacSat_F32(s32(x[0]), s32(x[1]), s32(x[2])); },
     [](const int64_t* x) { return ref::macsat_f32(x[0], x[1], x[2]); }},
    {"KORA_Mac_F32F16F16",
     {32, 16, 16},
     32,
     [](const int64_t* x) -> int64_t { return KORA_Mac_F32F16F16(s32(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::mac_f32f16f16(x[0], x[1], x[2]); }},
    {"KORA_Msu_F32F16F16",
     {32, 16, 16},
     32,
     [](const int64_t* x) -> int64_t { return KORA_Msu_F32F16F16(s32(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::msu_f32f16f16(x[0], x[1], x[2]); }},
    {"KORA_Mnac_F32F16F16",
     {32, 16, 16},
     32,
     [](const int64_t* x) -> int64_t { return KORA_Mnac_F32F16F16(s32(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::mnac_f32f16f16(x[0], x[1], x[2]); }},
    {"KORA_MacSat_F32F16F16",
     {32, 16, 16},
     32,
     [](const int64_t* x) -> int64_t { return KORA_MacSat_F32F16F16(s32(x[0]), s16(x[1]), s16(x[2])); },
     [](const int64_t* x) { return ref::macsat_f32f16f16(x[0], x[1], x[2]); }},
    {"KORA_VMac_F16",
     {16, 16, 16, 16},
     16,
     [](const int64_t* x) -> int64_t { return KORA_VMac_F16(s16(x[0]), s16(x[1]), s16(x[2]), s16(x[3])); },
     [](const int64_t* x) { return ref::vmac_f16(x[0], x[1], x[2], x[3]); }},
    {"KORA_VMac_F32F16F16",
     {16, 16, 16, 16},
     32,
     [](const int64_t* x) -> int64_t {
       // Each product is clamped but the sum wraps: with all four operands at -32768 both products
       // clamp to 2147483647, and the reference gives their sum as -2.
       return KORA_VMac_F32F16F16(s16(x[0]), s16(x[1]), s16(x[2]), s16(x[3]));
     },
     [](const int64_t* x) { return ref::vmac_f32f16f16(x[0], x[1], x[2], x[3]); }},
    {"KORA_VMac_F32",
     {32, 32, 32, 32},
     32,
     [](const int64_t* x) -> int64_t { return KORA_VMac_F32(s32(x[0]), s32(x[1]), s32(x[2]), s32(x[3])); },
     [](const int64_t* x) { return ref::vmac_f32(x[0], x[1], x[2], x[3]); }},
};

// The values the other operands take while one runs over its whole range:
// zero, one LSB of each sign, a half of each sign and the extremes; fewer for
// four operands.
std::vector<int64_t> partners(int bits, size_t arity) {
  int64_t max = (int64_t{1} << (bits - 1)) - 1, min = -max - 1, half = int64_t{1} << (bits - 2);
  // Three partners of six values make 216 combinations for each value of the running operand,
  // where ten would make 1,000; with three operands, two partners of ten make 100.
  if (arity > 3) return {0, 1, -1, half, max, min};
  return {0, 1, -1, 2, half, -half, max, max - 1, min, min + 1};
}

// The values one operand runs over: all of them for Q15, corpus and random values for Q31.
std::vector<int64_t> full_range(int bits, uint64_t stream) {
  std::vector<int64_t> values;
  if (bits == 16) {
    // The counter is wider than 16 bits so that it can pass INT16_MAX and end the loop.
    for (int64_t v = INT16_MIN; v <= INT16_MAX; ++v) values.push_back(v);
    return values;
  }
  values = sweep::corpus(32);
  auto random = sweep::random_values(32, 65536, stream);
  values.insert(values.end(), random.begin(), random.end());
  return values;
}

class KoraAccumulate : public testing::TestWithParam<Op> {};

TEST_P(KoraAccumulate, MatchesReferenceWithEachOperandOverItsRange) {
  const Op& op = GetParam();
  const size_t arity = op.widths.size();
  sweep::Failures failures;
  auto check = [&](const int64_t* x) {
    int64_t got = op.library(x), want = op.reference(x);
    if (got == want) return;
    std::string operands;
    for (size_t i = 0; i < arity; ++i) operands += (i ? ", " : "") + sweep::hex(x[i], op.widths[i]);
    failures.add(operands + ": " + sweep::hex(got, op.result_bits) + ", reference " +
                 sweep::hex(want, op.result_bits));
  };
  for (size_t position = 0; position < arity; ++position) {
    const auto values = full_range(op.widths[position], 40 + position);
    // others[position] stays empty and must be skipped below: a remainder by its size would divide
    // by zero.
    std::vector<std::vector<int64_t>> others(arity);
    size_t combinations = 1;
    for (size_t i = 0; i < arity; ++i)
      if (i != position) {
        others[i] = partners(op.widths[i], arity);
        combinations *= others[i].size();
      }
    sweep::parallel_for(0, static_cast<int64_t>(values.size()), [&](int64_t k) {
      int64_t x[4];
      for (size_t combination = 0; combination < combinations; ++combination) {
        // combination is read as a mixed-radix number, one digit per partner, lowest first. With
        // three operands, position 0 and combination 37, the digits 7 and 3 pick max - 1 for x[1]
        // and 2 for x[2].
        size_t rest = combination;
        for (size_t i = 0; i < arity; ++i) {
          if (i == position) {
            x[i] = values[k];
            continue;
          }
          x[i] = others[i][rest % others[i].size()];
          rest /= others[i].size();
        }
        check(x);
      }
    });
  }
  std::vector<std::vector<int64_t>> random(arity);
  constexpr size_t kRandomTuples = 1000000;
  for (size_t i = 0; i < arity; ++i) random[i] = sweep::random_values(op.widths[i], kRandomTuples, 50 + i);
  sweep::parallel_for(0, kRandomTuples, [&](int64_t k) {
    int64_t x[4];
    for (size_t i = 0; i < arity; ++i) x[i] = random[i][k];
    check(x);
  });
  EXPECT_EQ(failures.count(), 0u) << op.name << ": " << failures.summary();
}

INSTANTIATE_TEST_SUITE_P(AllForms, KoraAccumulate, testing::ValuesIn(kOps),
                         [](const testing::TestParamInfo<Op>& info) { return std::string(info.param.name); });

// The F16 accumulators relate to KORA_Mul_F16 as their rules say: Mac and
// Mnac add and subtract its truncated product, Msu subtracts the product
// rounded up, a - ceil(b c / 2^15), one below a - Mul wherever b c is not a
// multiple of 2^15.
TEST(KoraAccumulateRelations, F16MsuSubtractsTheProductRoundedUp) {
  const auto a_values = sweep::random_values(16, 509, 60);
  sweep::Failures failures;
  sweep::parallel_for(INT16_MIN, INT16_MAX + 1, [&](int64_t b) {
    for (size_t i = 0; i < a_values.size(); ++i) {
      // For a negative b the cast wraps to a huge unsigned number, but the remainder still gives a
      // valid index. For b >= 0 each value serves once as c, since 7 and 509 have no common
      // factor.
      int64_t a = a_values[i], c = a_values[(i * 7 + static_cast<size_t>(b)) % a_values.size()];
      int16_t mul = KORA_Mul_F16(s16(b), s16(c));
      // Negating before and after a floor division gives the ceiling. For b = 3 and c = 5 the
      // product 15 gives -floor(-15 / 32768) = 1, while the truncated product is 0, so Msu must
      // return a - 1.
      int64_t rounded_up = -ref::floor_div(-ref::Wide{b} * c, ref::pow2(15));
      int64_t msu = KORA_Msu_F16(s16(a), s16(b), s16(c));
      bool exact = (b * c) % 32768 == 0;
      // Wrapping matters for b = c = -32768: the product is 32768 in Q15 steps, which 16 bits hold
      // as -32768. The two differ by 65536, which wrap drops, so the relations hold there too.
      if (msu != ref::wrap(a - rounded_up, 16) || msu != ref::wrap(a - mul - (exact ? 0 : 1), 16) ||
          KORA_Mac_F16(s16(a), s16(b), s16(c)) != ref::wrap(a + mul, 16) ||
          KORA_Mnac_F16(s16(a), s16(b), s16(c)) != ref::wrap(mul - a, 16))
        failures.add(sweep::hex(a, 16) + ", " + sweep::hex(b, 16) + ", " + sweep::hex(c, 16));
    }
  });
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

}  // namespace
