// The Clarke and Park transforms, their inverses and the PMSM decoupling:
// bit for bit against a model in wide integers, the documented edge values,
// and the float forms against double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "kora_reference.h"
#include "sweep.h"
#include "voska_clark.h"
#include "voska_decouplingpmsm.h"
#include "voska_park.h"

namespace {

// Checks the transforms and the decoupling in three ways. The fixed-point forms are compared bit
// for bit with small models that redo each step in 64-bit integers, using the ref helpers to
// saturate, shift and round where the format would. Fixed rows pin the saturation and rounding
// edges. The float forms are compared with double-precision formulas within a tolerance. The
// bit-for-bit tests spread their cases over parallel_for, collect mismatches, and assert once at
// the end.
constexpr size_t kCases = 200000;

// Two model or library results side by side, held in 64 bits so that both widths compare through
// one type.
struct Pair {
  int64_t first, second;
  bool operator==(const Pair&) const = default;
};

// ---- the model, step by step in wide integers

Pair clark32(int64_t a, int64_t b, int64_t c) {
  // 0x49E69D16 is 1/sqrt 3 in Q31. Each phase is scaled before the saturating subtraction, so
  // equal phases cancel exactly.
  return {a, ref::subsat(ref::mul_f32(b, 0x49E69D16), ref::mul_f32(c, 0x49E69D16), 32)};
}
Pair clark16(int64_t a, int64_t b, int64_t c) {
  // 18919 is 1/sqrt 3 in Q15. The products are shifted one by one, which matters for the last bit:
  // b = 2, c = 1 gives 1 - 0 = 1, while shifting their difference, 18919, would give 0.
  return {a, ref::clamp(ref::shr(b * 18919, 15) - ref::shr(c * 18919, 15), 16)};
}
Pair park32(int64_t s, int64_t c, int64_t alpha, int64_t beta) {
  // Saturation happens twice, in each product and again in the sum or difference. Only -1 x -1 can
  // overflow a product.
  return {ref::addsat(ref::mulsat_f32(alpha, c), ref::mulsat_f32(beta, s), 32),
          ref::subsat(ref::mulsat_f32(beta, c), ref::mulsat_f32(alpha, s), 32)};
}
Pair park16(int64_t s, int64_t c, int64_t alpha, int64_t beta) {
  // The sum stays in Q31 with 32-bit saturation and is rounded to 16 bits once, at the end;
  // rounding each product first would give other last bits.
  return {
      ref::rndsat_f16f32(ref::addsat(ref::mulsat_f32f16f16(alpha, c), ref::mulsat_f32f16f16(beta, s), 32)),
      ref::rndsat_f16f32(ref::subsat(ref::mulsat_f32f16f16(beta, c), ref::mulsat_f32f16f16(alpha, s), 32))};
}
Pair parkinv32(int64_t s, int64_t c, int64_t d, int64_t q) {
  // Halving all four inputs makes each product a quarter of its true value, so the plain sums
  // below cannot leave 32 bits and -hs cannot overflow. The saturating shift by 2 restores the
  // scale: cos = INT32_MAX, d = 0x40000000 gives 0x0FFFFFFF, then 0x3FFFFFFC.
  int64_t hs = ref::shr(s, 1), hc = ref::shr(c, 1), hd = ref::shr(d, 1), hq = ref::shr(q, 1);
  return {ref::shlsat(ref::mulsat_f32(hc, hd) + ref::mulsat_f32(hq, -hs), 2, 32),
          ref::shlsat(ref::mulsat_f32(hc, hq) + ref::mulsat_f32(hs, hd), 2, 32)};
}
Pair parkinv16(int64_t s, int64_t c, int64_t d, int64_t q) {
  return {ref::trunc_f16f32(ref::subsat(ref::mulsat_f32f16f16(c, d), ref::mulsat_f32f16f16(q, s), 32)),
          ref::trunc_f16f32(ref::addsat(ref::mulsat_f32f16f16(c, q), ref::mulsat_f32f16f16(s, d), 32))};
}

// Random values with each seventh entry, from index 0, replaced by the next edge value in turn.
// The positions do not depend on the stream, so at those indices all arrays of one width hold the
// same edge value.
std::vector<int64_t> mixed(int bits, uint64_t stream) {
  auto values = sweep::random_values(bits, kCases, stream);
  auto edges = sweep::corpus(bits);
  for (size_t i = 0; i < values.size(); i += 7) values[i] = edges[(i / 7) % edges.size()];
  return values;
}

TEST(VoskaTransforms, FixedPointFormsFollowTheirStepsBitForBit) {
  // A stream number of its own per operand keeps the random entries of the arrays apart.
  auto a32 = mixed(32, 1), b32 = mixed(32, 2), c32 = mixed(32, 3), d32 = mixed(32, 4);
  auto a16 = mixed(16, 5), b16 = mixed(16, 6), c16 = mixed(16, 7), d16 = mixed(16, 8);
  sweep::Failures failures;
  // A case reads its inputs by index and keeps its outputs local, so no case depends on the order
  // in which they run.
  sweep::parallel_for(0, kCases, [&](int64_t i) {
    auto check = [&](const char* what, Pair got, Pair want) {
      if (!(got == want)) failures.add(std::string(what) + " case " + std::to_string(i));
    };
    // The arrays change roles between transforms: a and b are phases for Clarke, the vector for
    // Park and its inverse, while c is the third phase and also the sine, and d the cosine.
    OXLEN_Vector2_F32 v32, in32{F32(a32[i]), F32(b32[i])}, sc32{F32(c32[i]), F32(d32[i])};
    OXLEN_Vector3_F32 abc32{F32(a32[i]), F32(b32[i]), F32(c32[i])}, out3_32;
    VOSKA_Clark_F32(&v32, &abc32);
    check("Clark_F32", {v32.first, v32.second}, clark32(a32[i], b32[i], c32[i]));
    VOSKA_ClarkInv_F32(&out3_32, &in32);
    // h is minus half of alpha and k is sqrt 3 / 2 times beta, 0x6ED9EBA1 in Q31; the second and
    // third phases are h + k and h - k, each saturated.
    int64_t h = -ref::shr(a32[i], 1), k = ref::mul_f32(b32[i], 0x6ED9EBA1);
    check("ClarkInv_F32", {out3_32.second, out3_32.third}, {ref::addsat(h, k, 32), ref::subsat(h, k, 32)});
    VOSKA_Park_F32(&v32, &sc32, &in32);
    check("Park_F32", {v32.first, v32.second}, park32(c32[i], d32[i], a32[i], b32[i]));
    VOSKA_ParkInv_F32(&v32, &sc32, &in32);
    check("ParkInv_F32", {v32.first, v32.second}, parkinv32(c32[i], d32[i], a32[i], b32[i]));

    OXLEN_Vector2_F16 v16, in16{F16(a16[i]), F16(b16[i])}, sc16{F16(c16[i]), F16(d16[i])};
    OXLEN_Vector3_F16 abc16{F16(a16[i]), F16(b16[i]), F16(c16[i])}, out3_16;
    VOSKA_Clark_F16(&v16, &abc16);
    check("Clark_F16", {v16.first, v16.second}, clark16(a16[i], b16[i], c16[i]));
    VOSKA_ClarkInv_F16(&out3_16, &in16);
    // 28378 is sqrt 3 / 2 in Q15. The product is shifted down before it meets h16, and only the
    // final sum and difference are clamped.
    int64_t h16 = -ref::shr(a16[i], 1), k16 = ref::shr(b16[i] * 28378, 15);
    check("ClarkInv_F16", {out3_16.second, out3_16.third},
          {ref::clamp(h16 + k16, 16), ref::clamp(h16 - k16, 16)});
    VOSKA_Park_F16(&v16, &sc16, &in16);
    check("Park_F16", {v16.first, v16.second}, park16(c16[i], d16[i], a16[i], b16[i]));
    VOSKA_ParkInv_F16(&v16, &sc16, &in16);
    check("ParkInv_F16", {v16.first, v16.second}, parkinv16(c16[i], d16[i], a16[i], b16[i]));
  });
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(VoskaTransforms, DocumentedEdgeValues) {
  OXLEN_Vector2_F32 v32;
  OXLEN_Vector3_F32 abc32{0x40000000, 0x1234, 0x1234};
  // b and c are equal, so the second output is exactly 0.
  VOSKA_Clark_F32(&v32, &abc32);
  EXPECT_EQ(v32.first, 0x40000000);
  EXPECT_EQ(v32.second, 0);
  abc32 = {0, INT32_MAX, INT32_MIN};
  // The scaled difference is about 0.577 + 0.577 = 1.155, which saturates.
  VOSKA_Clark_F32(&v32, &abc32);
  EXPECT_EQ(v32.second, INT32_MAX);

  OXLEN_Vector2_F16 ab16{INT16_MIN, 0};
  OXLEN_Vector3_F16 abc16;
  // Shifting before negating keeps the value in range: -32768 becomes -16384, then 0x4000.
  VOSKA_ClarkInv_F16(&abc16, &ab16);
  EXPECT_EQ(abc16.first, INT16_MIN);
  EXPECT_EQ(abc16.second, 0x4000);
  EXPECT_EQ(abc16.third, 0x4000);

  // Every product saturates: d saturates too, q is their difference, 0.
  OXLEN_Vector2_F32 minimum{INT32_MIN, INT32_MIN};
  VOSKA_Park_F32(&v32, &minimum, &minimum);
  EXPECT_EQ(v32.first, INT32_MAX);
  EXPECT_EQ(v32.second, 0);
}

// The forward F16 transform rounds its Q31 sum, the inverse truncates it: a
// sum of 0x8000 (half an LSB) gives 1 forward and 0 back. alpha x cos with
// alpha = 1 and cos = 0x4000 is 2 x 0x4000 = 0x8000 in Q31.
TEST(VoskaTransforms, F16ParkRoundsAndParkInvTruncates) {
  OXLEN_Vector2_F16 sc{0, 0x4000}, in{1, 0}, out;
  VOSKA_Park_F16(&out, &sc, &in);
  EXPECT_EQ(out.first, 1);
  VOSKA_ParkInv_F16(&out, &sc, &in);
  EXPECT_EQ(out.first, 0);
}

// The F32 inverse works on halved inputs: the two low bits of each output are
// lost, also where the exact result would keep them.
TEST(VoskaTransforms, F32ParkInvLosesTheTwoLowBits) {
  struct Case {
    OXLEN_Vector2_F32 sinCos, dq;
    F32 alpha, beta;
  } cases[] = {
      {{0, INT32_MAX}, {0x40000000, 0}, 0x3FFFFFFC, 0},
      {{0, INT32_MAX}, {0x40000003, 0x00000007}, 0x40000000, 0x4},
      {{INT32_MAX, 0}, {0, 0x40000000}, -0x40000000, 0},  // the products round down
  };
  for (const auto& c : cases) {
    OXLEN_Vector2_F32 out;
    // Tracing beta in the second row: q = 7 is halved to 3, times the halved cosine is 1 after
    // truncation, and shifted back is 4.
    VOSKA_ParkInv_F32(&out, &c.sinCos, &c.dq);
    EXPECT_EQ(out.first, c.alpha);
    EXPECT_EQ(out.second, c.beta);
    // Holds because no row saturates; a result held at INT32_MAX would end in two set bits.
    EXPECT_EQ(out.first & 3, 0);
    EXPECT_EQ(out.second & 3, 0);
  }
}

TEST(VoskaTransforms, FloatFormsMatchDoublePrecision) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f), angle(-3.14159f, 3.14159f);
  for (int i = 0; i < 20000; ++i) {
    float a = value(random), b = value(random), c = value(random), theta = angle(random);
    OXLEN_Vector3_FLT abc{a, b, c}, back;
    OXLEN_Vector2_FLT ab, sc{std::sin(theta), std::cos(theta)}, dq, ab2;
    VOSKA_Clark_FLT(&ab, &abc);
    ASSERT_EQ(ab.first, a);
    // The cast makes the whole expected expression double, so the tolerance covers only the float
    // form's own error.
    ASSERT_NEAR(ab.second, (double(b) - c) / std::sqrt(3.0), 4e-7);
    VOSKA_ClarkInv_FLT(&back, &ab);
    // The expected values start from the already rounded ab.second rather than from b and c, so
    // errors of the forward step are not charged to the inverse. The Park checks below do the same
    // with their inputs.
    ASSERT_NEAR(back.second, -0.5 * a + std::sqrt(3.0) / 2 * ab.second, 4e-7);
    ASSERT_NEAR(back.third, -0.5 * a - std::sqrt(3.0) / 2 * ab.second, 4e-7);
    VOSKA_Park_FLT(&dq, &sc, &ab);
    // Copies in double, so that the products below are not formed in float.
    double s = sc.first, co = sc.second;
    ASSERT_NEAR(dq.first, ab.first * co + ab.second * s, 2e-7);
    ASSERT_NEAR(dq.second, ab.second * co - ab.first * s, 2e-7);
    VOSKA_ParkInv_FLT(&ab2, &sc, &dq);
    ASSERT_NEAR(ab2.first, dq.first * co - dq.second * s, 2e-7);
    ASSERT_NEAR(ab2.second, dq.second * co + dq.first * s, 2e-7);
  }
}

// ---- decoupling

int64_t coupling16(int64_t w, int64_t current, int64_t coefficient, int shift) {
  // The speed and current are multiplied and saturated first, then scaled by the coefficient with
  // the low 15 bits dropped.
  int64_t t = ref::shr(coefficient * ref::mulsat_f16(w, current), 15);
  // A left shift works on the term in the upper half of a 32-bit word so that it saturates: 0x1000
  // shifted by 3 would be 0x8000, and gives 0x7FFF instead.
  if (shift >= 0) return ref::trunc_f16f32(ref::shlsat(t * 65536, shift, 32));
  return ref::wrap(ref::shr(t, -shift), 16);
}

TEST(VoskaDecouplingPMSM, FixedPointFollowsItsStepsBitForBit) {
  auto u = mixed(32, 11), i = mixed(32, 12), w = mixed(32, 13), l = mixed(32, 14);
  sweep::Failures failures;
  sweep::parallel_for(0, kCases, [&](int64_t n) {
    // Gives -15 to 15. The cast to unsigned matters, since the remainder of a negative value would
    // be negative. The second coefficient takes the opposite shift, so unless it is 0 a case
    // covers one left and one right shift.
    int16_t shift = static_cast<int16_t>(static_cast<uint64_t>(l[n]) % 31) - 15;
    VOSKA_DecouplingPMSMParams_F32 p32{F32(l[n]), shift, F32(u[n] ^ l[n]), int16_t(-shift)};
    // The remaining operands are XOR mixes of the four arrays instead of further streams.
    OXLEN_Vector2_F32 v32{F32(u[n]), F32(i[n])}, c32{F32(w[n] ^ u[n]), F32(i[n] ^ w[n])}, out32;
    VOSKA_DecouplingPMSM_F32(&out32, &v32, &c32, F32(w[n]), &p32);
    // The axes are crossed: the second current feeds the term taken from the first voltage, and
    // the first current the term added to the second.
    int64_t t1 = ref::shbisat(ref::mul_f32(p32.lq, ref::mulsat_f32(w[n], c32.second)), p32.lqShift, 32);
    int64_t t2 = ref::shbisat(ref::mul_f32(p32.ld, ref::mulsat_f32(w[n], c32.first)), p32.ldShift, 32);
    if (out32.first != ref::subsat(v32.first, t1, 32) || out32.second != ref::addsat(v32.second, t2, 32))
      failures.add("F32 case " + std::to_string(n));

    // The 16-bit operands are the upper halves of the same 32-bit values; the shift is shared with
    // the 32-bit case.
    F16 a = F16(u[n] >> 16), b = F16(i[n] >> 16), ws = F16(w[n] >> 16), cf = F16(l[n] >> 16);
    VOSKA_DecouplingPMSMParams_F16 p16{cf, shift, F16(a ^ cf), int16_t(-shift)};
    OXLEN_Vector2_F16 v16{a, b}, c16{F16(ws ^ a), F16(b ^ ws)}, out16;
    VOSKA_DecouplingPMSM_F16(&out16, &v16, &c16, ws, &p16);
    int64_t d = ref::clamp(a - coupling16(ws, c16.second, cf, shift), 16);
    int64_t q = ref::clamp(b + coupling16(ws, c16.first, p16.ld, -shift), 16);
    if (out16.first != d || out16.second != q) failures.add("F16 case " + std::to_string(n));
  });
  EXPECT_EQ(failures.count(), 0u) << failures.summary();
}

TEST(VoskaDecouplingPMSM, ShiftedTermSaturatesBeforeTheSubtraction) {
  // w x Iq is just below 0.5, x lq 0.5 just below 0.25 (0x1FFFFFFF); x 2^3 it
  // saturates to 0x7FFFFFFF (wrapping would give -8), and Ud = -0.5 minus it
  // saturates at -1.
  VOSKA_DecouplingPMSMParams_F32 p{0x40000000, 3, 0x40000000, 0};
  OXLEN_Vector2_F32 voltage{-0x40000000, 0}, current{0, INT32_MAX}, out;
  VOSKA_DecouplingPMSM_F32(&out, &voltage, &current, 0x40000000, &p);
  EXPECT_EQ(out.first, INT32_MIN);
  // Without the shift the term is exactly 0.25.
  p.lqShift = 0;
  VOSKA_DecouplingPMSM_F32(&out, &voltage, &current, 0x40000000, &p);
  // w x Iq truncates to 0x3FFFFFFF and half of it to 0x1FFFFFFF, the term subtracted here.
  EXPECT_EQ(out.first, -0x40000000 - 0x1FFFFFFF);
  // The first current is 0, so nothing is added to the second voltage.
  EXPECT_EQ(out.second, 0);
}

TEST(VoskaDecouplingPMSM, FloatFormCompensatesTheProductRounding) {
  VOSKA_DecouplingPMSMParams_FLT p{0.3f, 0.7f};
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (int n = 0; n < 20000; ++n) {
    OXLEN_Vector2_FLT voltage{value(random), value(random)}, current{value(random), value(random)}, out;
    float w = value(random);
    VOSKA_DecouplingPMSM_FLT(&out, &voltage, &current, w, &p);
    // The coefficient is read back from p as the float 0.3f, so its own rounding does not count as
    // an error.
    ASSERT_NEAR(out.first, double(voltage.first) - double(w) * current.second * p.lq, 3e-7);
    ASSERT_NEAR(out.second, double(voltage.second) + double(w) * current.first * p.ld, 3e-7);
  }
}

}  // namespace
