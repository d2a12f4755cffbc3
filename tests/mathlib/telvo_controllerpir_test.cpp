// The recurrent PI controllers with and without anti-windup.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "telvo_controller_reference.h"
#include "telvo_controllerpir.h"
#include "telvo_controllerpiraw.h"

namespace {

// Checks the recurrent PI controllers. A call adds cc1 times the new error and cc2 times the
// previous one to acc and stores the error for the next call; the fixed-point forms then return
// acc shifted left with saturation. A random sweep compares those forms bit for bit with a
// reference model, while the other tests use hand-worked numbers for limits, presets and float
// rounding. With limits the accumulator itself is clamped, so it cannot wind up. The brace
// initialisers in the tests are positional and rest on the field order asserted here.
static_assert(offsetof(TELVO_ControllerPIrParams_F32, acc) == 8);
static_assert(offsetof(TELVO_ControllerPIrParams_F32, prevError) == 12);
static_assert(offsetof(TELVO_ControllerPIrParams_F32, shift) == 16);
static_assert(offsetof(TELVO_ControllerPIrParams_F16, acc) == 4);
static_assert(offsetof(TELVO_ControllerPIrParams_F16, prevError) == 8);
static_assert(offsetof(TELVO_ControllerPIrParams_F16, shift) == 10);
static_assert(offsetof(TELVO_ControllerPIrParams_FLT, prevError) == 12);
// upperLimit comes before lowerLimit here, the reverse of the TELVO_ControllerPIpAW structures.
// Both limits have the same type, so an initialiser copied from there would swap them without a
// compile error.
static_assert(offsetof(TELVO_ControllerPIrAWParams_F32, upperLimit) == 16);
static_assert(offsetof(TELVO_ControllerPIrAWParams_F32, lowerLimit) == 20);
static_assert(offsetof(TELVO_ControllerPIrAWParams_F32, shift) == 24);
static_assert(offsetof(TELVO_ControllerPIrAWParams_F16, upperLimit) == 10);
static_assert(offsetof(TELVO_ControllerPIrAWParams_F16, lowerLimit) == 12);
static_assert(offsetof(TELVO_ControllerPIrAWParams_F16, shift) == 14);
static_assert(offsetof(TELVO_ControllerPIrAWParams_FLT, upperLimit) == 16);
static_assert(offsetof(TELVO_ControllerPIrAWParams_FLT, lowerLimit) == 20);

// Gives the library structure and the model the same start state. It serves the plain and the
// limited forms alike, since both have these fields; the limits are left for the caller to set.
template <class Lib>
void random_recurrent(sweep::Picker& pick, int bits, Lib& lib, ref::PIr& model) {
  model.cc1 = pick.pick(bits);
  model.cc2 = pick.pick(bits);
  // The accumulator is Q31 even in the F16 form, so it is drawn at 32 bits whatever the width of
  // the coefficients and the error.
  model.acc = pick.pick(32);
  model.prevError = pick.pick(bits);
  // At shift 16 the F16 scale factor 2^(16 - shift) is 1, so a Q15 value enters the accumulator
  // unscaled. A larger F16 shift appears only in the preset test below.
  model.shift = pick.in(0, bits == 16 ? 16 : 31);
  lib.cc1 = static_cast<decltype(lib.cc1)>(model.cc1);
  lib.cc2 = static_cast<decltype(lib.cc2)>(model.cc2);
  lib.acc = static_cast<int32_t>(model.acc);
  lib.prevError = static_cast<decltype(lib.prevError)>(model.prevError);
  lib.shift = static_cast<uint16_t>(model.shift);
}

TEST(ControllerPIr, MatchesReferenceOverRandomCoefficientsShiftsAndStates) {
  // One picker feeds all four forms in turn, so an extra draw anywhere changes the values of the
  // later ones. Mismatches are collected and reported once after the loop.
  sweep::Picker pick(0x5052);
  sweep::Failures failures;
  for (int step = 0; step < 200000; ++step) {
    TELVO_ControllerPIrParams_F32 l32;
    ref::PIr m32;
    random_recurrent(pick, 32, l32, m32);
    int64_t e = pick.pick(32);
    int64_t got = TELVO_ControllerPIr_F32(static_cast<int32_t>(e), &l32), want = ref::pir_f32(m32, e);
    // The state is compared too, because the output can hide a wrong accumulator: with shift 2,
    // every acc from 0x20000000 up gives INT32_MAX. Such an error would surface only in a later
    // call.
    if (got != want || l32.acc != m32.acc || l32.prevError != m32.prevError)
      failures.add("F32 shift " + std::to_string(m32.shift) + ": " + sweep::hex(got, 32) + " want " +
                   sweep::hex(want, 32));

    TELVO_ControllerPIrParams_F16 l16;
    ref::PIr m16;
    random_recurrent(pick, 16, l16, m16);
    e = pick.pick(16);
    got = TELVO_ControllerPIr_F16(static_cast<int16_t>(e), &l16);
    want = ref::pir_f16(m16, e);
    if (got != want || l16.acc != m16.acc || l16.prevError != m16.prevError)
      failures.add("F16 shift " + std::to_string(m16.shift) + ": " + sweep::hex(got, 16) + " want " +
                   sweep::hex(want, 16));

    TELVO_ControllerPIrAWParams_F32 a32;
    ref::PIrAW n32;
    random_recurrent(pick, 32, a32, n32);
    // The limits are drawn separately, so the lower one can lie above the upper one and the
    // clamping order is tested as well.
    n32.upperLimit = a32.upperLimit = static_cast<int32_t>(pick.pick(32));
    n32.lowerLimit = a32.lowerLimit = static_cast<int32_t>(pick.pick(32));
    e = pick.pick(32);
    got = TELVO_ControllerPIrAW_F32(static_cast<int32_t>(e), &a32);
    want = ref::piraw_f32(n32, e);
    if (got != want || a32.acc != n32.acc)
      failures.add("AW F32 shift " + std::to_string(n32.shift) + ": " + sweep::hex(got, 32) + " want " +
                   sweep::hex(want, 32));

    TELVO_ControllerPIrAWParams_F16 a16;
    ref::PIrAW n16;
    random_recurrent(pick, 16, a16, n16);
    n16.upperLimit = a16.upperLimit = static_cast<int16_t>(pick.pick(16));
    n16.lowerLimit = a16.lowerLimit = static_cast<int16_t>(pick.pick(16));
    e = pick.pick(16);
    got = TELVO_ControllerPIrAW_F16(static_cast<int16_t>(e), &a16);
    want = ref::piraw_f16(n16, e);
    if (got != want || a16.acc != n16.acc)
      failures.add("AW F16 shift " + std::to_string(n16.shift) + ": " + sweep::hex(got, 16) + " want " +
                   sweep::hex(want, 16));
  }
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(ControllerPIrAW, AccumulatorBoundedByTheLimitsInItsOwnScale) {
  // shift 2: the accumulator stays within the limits divided by 4; the output
  // is acc x 4, which saturates like KORA_ShLSat_F32 for a large accumulator.
  TELVO_ControllerPIrAWParams_F32 c{0x40000000, 0, 0, 0, 0x60000000, -0x60000000, 2};
  // Each call adds 0.5 x 0.5 = 0x20000000, already more than 0x60000000 / 4 = 0x18000000, so the
  // first call reaches the bound and the others must hold it. The negative run below adds
  // -0x40000000 per call and also arrives in one.
  for (int k = 0; k < 8; ++k) TELVO_ControllerPIrAW_F32(0x40000000, &c);
  EXPECT_EQ(c.acc, 0x18000000);
  EXPECT_EQ(TELVO_ControllerPIrAW_F32(0, &c), 0x60000000);
  for (int k = 0; k < 8; ++k) TELVO_ControllerPIrAW_F32(INT32_MIN, &c);
  EXPECT_EQ(c.acc, -0x18000000);

  // Without limits nothing holds acc back: 0x30000000 x 4 is 0xC0000000, beyond INT32_MAX, so the
  // output saturates.
  TELVO_ControllerPIrParams_F32 u{0x40000000, 0, 0x30000000, 0, 2};
  EXPECT_EQ(TELVO_ControllerPIr_F32(0, &u), INT32_MAX);

  // F16: the Q15 limits scaled by 2^(16 - shift) into the Q31 accumulator.
  TELVO_ControllerPIrAWParams_F16 d{0x4000, 0, 0, 0, 0x1000, -0x0800, 4};
  // Each call adds about 0x3FFF8000, far above the scaled limit 0x1000 x 2^12 = 0x01000000.
  // Shifting that limit left by 4 gives 0x10000000, which is 0x1000 again in Q15.
  for (int k = 0; k < 8; ++k) TELVO_ControllerPIrAW_F16(0x7FFF, &d);
  EXPECT_EQ(d.acc, 0x1000 * 4096);
  EXPECT_EQ(TELVO_ControllerPIrAW_F16(0, &d), 0x1000);
  for (int k = 0; k < 8; ++k) TELVO_ControllerPIrAW_F16(INT16_MIN, &d);
  EXPECT_EQ(d.acc, -0x0800 * 4096);
}

// lowerLimit > upperLimit: the lower bound is applied last, so the
// accumulator is always lowerLimit (in its scale), in every format.
TEST(ControllerPIrAW, InvertedLimitsAlwaysGiveTheLowerLimit) {
  // With shift 1 the F32 lower limit 0x20000000 is 0x10000000 in the accumulator, and the F16 one,
  // 0x2000 x 2^15, is the same number. The errors reach from one end of the range to the other to
  // show that the sum before the clamp does not matter.
  for (int32_t error : {INT32_MIN, -0x100, 0, 0x100, INT32_MAX}) {
    TELVO_ControllerPIrAWParams_F32 c{0x40000000, 0x20000000, 0, 0, 0x10000000, 0x20000000, 1};
    EXPECT_EQ(TELVO_ControllerPIrAW_F32(error, &c), 0x20000000);
    EXPECT_EQ(c.acc, 0x10000000);
    TELVO_ControllerPIrAWParams_F16 d{0x4000, 0x2000, 0, 0, 0x1000, 0x2000, 1};
    EXPECT_EQ(TELVO_ControllerPIrAW_F16(static_cast<int16_t>(error >> 16), &d), 0x2000);
    EXPECT_EQ(d.acc, 0x10000000);
    TELVO_ControllerPIrAWParams_FLT f{0.5f, 0.25f, 0.0f, 0.0f, 0.125f, 0.25f};
    EXPECT_EQ(TELVO_ControllerPIrAW_FLT(static_cast<float>(error) * 0x1p-31f, &f), 0.25f);
  }
}

TEST(ControllerPIr, SetStateContinuesTheOutputWithoutAJump) {
  // Preset to value, then a zero error: the output is value (up to the bits
  // that the accumulator's scale drops).
  struct Row {
    int32_t value;
    uint16_t shift;
  } rows[] = {{0x12345678, 0}, {0x12345678, 3}, {-0x12345678, 31}, {INT32_MIN, 5}};
  for (const auto& row : rows) {
    TELVO_ControllerPIrParams_F32 c{0x1000, 0x2000, 99, 98, row.shift};
    TELVO_ControllerPIrSetState_F32(row.value, &c);
    EXPECT_EQ(c.prevError, 0);
    // The 64-bit factor is needed at shift 31, where 2^31 does not fit an int32_t. There
    // -0x12345678 shifts down to -1 and comes back as INT32_MIN, the coarsest case; 0x12345678
    // with shift 3 loses nothing, as its low three bits are zero.
    int64_t dropped = ref::shr(row.value, row.shift) * (int64_t{1} << row.shift);
    EXPECT_EQ(TELVO_ControllerPIr_F32(0, &c), dropped) << std::hex << row.value << " shift " << row.shift;
  }
  struct Row16 {
    int16_t value;
    uint16_t shift;
    int32_t acc;
  } rows16[] = {
      {0x1234, 0, 0x12340000}, {0x1234, 4, 0x01234000}, {-0x1234, 16, -0x1234}, {0x4000, 20, 0x0400}};
  for (const auto& row : rows16) {
    TELVO_ControllerPIrParams_F16 c{1, 2, 99, 98, row.shift};
    TELVO_ControllerPIrSetState_F16(row.value, &c);
    EXPECT_EQ(c.acc, row.acc) << row.value << " shift " << row.shift;
    // Up to shift 16 the preset is scaled up or kept as it is, so no bit is lost and the exact
    // value must return. Beyond 16 it is scaled down, as in 0x4000 / 16 = 0x0400, and only the
    // accumulator is checked.
    if (row.shift <= 16) {
      EXPECT_EQ(TELVO_ControllerPIr_F16(0, &c), row.value);
    }
  }
  // The anti-windup forms clamp the value first, the upper bound first.
  TELVO_ControllerPIrAWParams_F16 d{1, 2, 99, 98, 0x1000, -0x1000, 8};
  // 0x3000 is cut to 0x1000 before scaling by 2^(16 - 8). The F32 case below likewise cuts
  // INT32_MIN to -0x10000000 and then divides by 2^8.
  TELVO_ControllerPIrAWSetState_F16(0x3000, &d);
  EXPECT_EQ(d.acc, 0x1000 << 8);
  TELVO_ControllerPIrAWParams_F32 e{1, 2, 99, 98, 0x10000000, -0x10000000, 8};
  TELVO_ControllerPIrAWSetState_F32(INT32_MIN, &e);
  EXPECT_EQ(e.acc, -0x10000000 >> 8);
  TELVO_ControllerPIrAWInit_F32(&e);
  EXPECT_EQ(e.acc, 0);
  EXPECT_EQ(e.lowerLimit, -0x10000000);
}

TEST(ControllerPIrFlt, CompensatedSumKeepsTheProductsRoundingErrors) {
  // cc1 e and cc2 prevError cancel in their rounded parts; the rounding
  // error of the first, added back, leaves the exact sum 2^-46.
  float a = 1.0f + 0x1p-23f, b = 1.0f + 0x1p-23f;
  // This is minus the rounded product of a and b. With prevError 1 a plain float sum of the two
  // products would be exactly 0, so a nonzero result can come only from the kept rounding error.
  float c = -(1.0f + 0x1p-22f);
  TELVO_ControllerPIrParams_FLT p{a, c, 0.0f, 1.0f};
  // a b = 1 + 2^-22 + 2^-46 exactly; its float is 1 + 2^-22.
  EXPECT_EQ(TELVO_ControllerPIr_FLT(b, &p), 0x1p-46f);
  EXPECT_EQ(p.prevError, b);

  TELVO_ControllerPIrAWParams_FLT w{0.5f, -0.25f, 0.0f, 0.0f, 0.75f, -0.75f};
  // prevError is still 0, so only cc1 contributes. The second call sees prevError 1 and takes 0.25
  // off again.
  EXPECT_EQ(TELVO_ControllerPIrAW_FLT(1.0f, &w), 0.5f);
  EXPECT_EQ(TELVO_ControllerPIrAW_FLT(1.0f, &w), 0.75f);  // 0.5 + 0.5 - 0.25, clamped
  EXPECT_EQ(w.acc, 0.75f);
  // A NaN sum fails "below upperLimit" and becomes upperLimit.
  EXPECT_EQ(TELVO_ControllerPIrAW_FLT(std::numeric_limits<float>::quiet_NaN(), &w), 0.75f);
}

}  // namespace
