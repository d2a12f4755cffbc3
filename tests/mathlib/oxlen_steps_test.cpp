// The composite steps against the 128-bit reference.
#include <gtest/gtest.h>

#include "kora_reference.h"
#include "oxlen_steps.h"
#include "sweep.h"

namespace {

TEST(OxlenSteps, AccumulateAndSaturateClampsOnlyTheFinalSum) {
  // Intermediate sums leave the Q31 range, the final one is back inside: no saturation.
  EXPECT_EQ(OXLEN_AccSat_F32(int64_t{INT32_MAX} + INT32_MAX + INT32_MIN + INT32_MIN + 5), 3);
  EXPECT_EQ(OXLEN_AccSat_F32(int64_t{INT32_MAX} + 1), INT32_MAX);
  EXPECT_EQ(OXLEN_AccSat_F32(int64_t{INT32_MIN} - 1), INT32_MIN);
  EXPECT_EQ(OXLEN_AccSat_F32(int64_t{INT32_MIN} * 40), INT32_MIN);

  const auto random = sweep::random_values(32, 4 * 500000, 40);
  sweep::Failures failures;
  for (size_t i = 0; i + 3 < random.size(); i += 4) {
    ref::Wide sum = ref::Wide{random[i]} + random[i + 1] + random[i + 2] + random[i + 3];
    int64_t got = OXLEN_AccSat_F32(static_cast<int64_t>(sum)), want = ref::accsat_f32(sum);
    if (got != want)
      failures.add("sum " + std::to_string(static_cast<int64_t>(sum)) + ": " + sweep::hex(got, 32));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(OxlenSteps, ScaledAddMatchesReferenceForEveryShift) {
  auto operands = sweep::corpus(32);
  const auto random = sweep::random_values(32, 400, 41);
  operands.insert(operands.end(), random.begin(), random.end());
  sweep::Failures failures;
  for (int shift = -31; shift <= 31; ++shift)
    for (size_t i = 0; i < operands.size(); i += 3)
      for (int64_t term : operands) {
        int64_t state = operands[i];
        int64_t got = OXLEN_AddScaledSat_F32(static_cast<int32_t>(state), static_cast<int32_t>(term),
                                             static_cast<int16_t>(shift));
        int64_t want = ref::addscaledsat_f32(state, term, shift);
        if (got != want)
          failures.add(sweep::hex(state, 32) + " + " + sweep::hex(term, 32) + " << " +
                       std::to_string(shift + 1) + ": " + sweep::hex(got, 32) + ", reference " +
                       sweep::hex(want, 32));
      }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(OxlenSteps, ScaledAddEdges) {
  // The two branches agree at shift -1, where both mean state + term.
  EXPECT_EQ(OXLEN_AddScaledSat_F32(5, -7, -1), -2);
  EXPECT_EQ(OXLEN_AddScaledSat_F32(INT32_MAX, 1, -1), INT32_MAX);
  // shift 31 scales by 2^32: the most negative term with a negative state stays in range.
  EXPECT_EQ(OXLEN_AddScaledSat_F32(-1, INT32_MIN, 31), INT32_MIN);
  EXPECT_EQ(OXLEN_AddScaledSat_F32(INT32_MIN, 1, 31), INT32_MAX);
  EXPECT_EQ(OXLEN_AddScaledSat_F32(-3, 0, 31), -3);
  // A negative shift truncates the term toward minus infinity: -1 >> 30 stays -1.
  EXPECT_EQ(OXLEN_AddScaledSat_F32(10, -1, -31), 9);
  EXPECT_EQ(OXLEN_AddScaledSat_F32(0x40000000, 0x40000000, 0), INT32_MAX);
}

}  // namespace
