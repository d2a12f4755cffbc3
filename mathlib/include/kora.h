/* KORA: the arithmetic primitives, with the exact rounding and saturation of
 * every form. Every other family is built from them, and the simulation
 * blocks compute them one by one; this header is their only definition.
 *
 * They are inline functions, so no library object holds them. Fractional
 * products are truncated (rounded toward minus infinity), quotients truncate
 * toward zero; plain forms wrap, Sat forms clamp to the result's format.
 *
 * Shift counts: the rules hold for every count, also outside the operations'
 * domain (0..15 or 0..31, -15..15 or -31..31 for the bidirectional forms): a
 * left shift by the width or more gives 0 (its Sat form the extreme of a's
 * sign, 0 for a = 0), a right shift by the width or more the sign of a (0 or
 * -1), Round by the width or more gives 0.
 *
 * Each FLT form gives the same bits on every build for the same operands:
 * contracting one of its products into a fused multiply-add changes nothing
 * (an exact double product) or is not done (a product that is also an
 * operand of its error term), and a build must evaluate floats in their own
 * precision (no x87 excess precision). A caller's formula that combines forms, an Add of a Mul, may
 * still be contracted on the cores with one, as the library allows. A NaN
 * converted to a fractional format gives 0. */
#ifndef KORA_H
#define KORA_H

#include <float.h>
#include <stdint.h>

#include "oxlen_bits.h"
#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Excess precision would round the FLT forms differently from the targets. */
typedef char KORA_FloatEvaluationCheck[FLT_EVAL_METHOD == 0 ? 1 : -1];

/* ---- Count-safe shift steps -------------------------------------------- */

/* u << n in 32 bits; 0 from n = 32 on. */
static inline uint32_t kora_shl_u32(uint32_t u, uint32_t n) { return n < 32u ? u << n : 0u; }

/* a >> n, arithmetic: floor(a / 2^n) for every n (0 or -1 from n = 31 on). */
static inline int32_t kora_asr_s32(int32_t a, uint32_t n) { return OXLEN_Asr32(a, n < 31u ? n : 31u); }

/* The magnitude of a negative count of a bidirectional shift. */
static inline uint32_t kora_right_count(int16_t n) { return (uint32_t)(-(int32_t)n); }

/* ---- Products ---------------------------------------------------------- */

/* (a x b) >> 31, low 32 bits: -1 x -1 wraps to 0x80000000. Bits 31..62 of the
 * product are the same for a logical and an arithmetic shift. */
static inline F32 KORA_Mul_F32(F32 a, F32 b) { return OXLEN_WrapS32((uint32_t)((uint64_t)((int64_t)a * b) >> 31)); }

/* As KORA_Mul_F32; 0x80000000 (only from -1 x -1) becomes 0x7FFFFFFF. */
static inline F32 KORA_MulSat_F32(F32 a, F32 b) {
  F32 r = KORA_Mul_F32(a, b);
  return r == INT32_MIN ? INT32_MAX : r;
}

/* (a x b) >> 15, low 16 bits: -1 x -1 wraps to 0x8000. */
static inline F16 KORA_Mul_F16(F16 a, F16 b) { return OXLEN_WrapS16((uint32_t)((int32_t)a * b) >> 15); }

/* As KORA_Mul_F16; 0x8000 (only from -1 x -1) becomes 0x7FFF. */
static inline F16 KORA_MulSat_F16(F16 a, F16 b) {
  F16 r = KORA_Mul_F16(a, b);
  return r == INT16_MIN ? INT16_MAX : r;
}

/* Q31 product of two Q15 values, 2 x a x b in 32 bits: -1 x -1 wraps to 0x80000000. */
static inline F32 KORA_Mul_F32F16F16(F16 a, F16 b) { return OXLEN_WrapS32((uint32_t)((int32_t)a * b) << 1); }

/* As KORA_Mul_F32F16F16; 0x80000000 becomes 0x7FFFFFFF. */
static inline F32 KORA_MulSat_F32F16F16(F16 a, F16 b) {
  F32 r = KORA_Mul_F32F16F16(a, b);
  return r == INT32_MIN ? INT32_MAX : r;
}

static inline FLT KORA_Mul_FLT(FLT a, FLT b) { return a * b; }

/* ---- Sums and differences ---------------------------------------------- */

static inline F16 KORA_Add_F16(F16 a, F16 b) { return OXLEN_WrapS16((uint32_t)a + (uint32_t)b); }

static inline F32 KORA_Add_F32(F32 a, F32 b) { return OXLEN_WrapS32((uint32_t)a + (uint32_t)b); }

static inline F16 KORA_Sub_F16(F16 a, F16 b) { return OXLEN_WrapS16((uint32_t)a - (uint32_t)b); }

static inline F32 KORA_Sub_F32(F32 a, F32 b) { return OXLEN_WrapS32((uint32_t)a - (uint32_t)b); }

static inline FLT KORA_Add_FLT(FLT a, FLT b) { return a + b; }

static inline FLT KORA_Sub_FLT(FLT a, FLT b) { return a - b; }

/* The wrapped sum; two non-negative operands with a negative sum give
 * 0x7FFFFFFF, two negative ones with a non-negative sum 0x80000000. The test
 * reads: both operands differ in sign from the sum. */
static inline F32 KORA_AddSat_F32(F32 a, F32 b) {
  F32 s = KORA_Add_F32(a, b);
  if (((a ^ s) & (b ^ s)) < 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return s;
}

/* The wrapped difference, clamped by the same sign rule: a >= 0, b < 0 and a
 * negative difference give 0x7FFFFFFF; a < 0, b >= 0 and a non-negative one
 * 0x80000000. The test reads: a differs in sign from b and from the result. */
static inline F32 KORA_SubSat_F32(F32 a, F32 b) {
  F32 d = KORA_Sub_F32(a, b);
  if (((a ^ b) & (a ^ d)) < 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return d;
}

static inline F16 KORA_AddSat_F16(F16 a, F16 b) { return OXLEN_Sat16((int32_t)a + b); }

static inline F16 KORA_SubSat_F16(F16 a, F16 b) { return OXLEN_Sat16((int32_t)a - b); }

/* ---- Negation and absolute value --------------------------------------- */

/* Wrapping: the minimum stays the minimum. */
static inline F16 KORA_Neg_F16(F16 a) { return OXLEN_WrapS16(0u - (uint32_t)a); }

static inline F32 KORA_Neg_F32(F32 a) { return OXLEN_WrapS32(0u - (uint32_t)a); }

/* The sign bit inverted, also for zeros and NaN. */
static inline FLT KORA_Neg_FLT(FLT a) { return -a; }

/* The minimum gives the maximum. */
static inline F16 KORA_NegSat_F16(F16 a) { return a == INT16_MIN ? INT16_MAX : (F16)-a; }

static inline F32 KORA_NegSat_F32(F32 a) { return a == INT32_MIN ? INT32_MAX : -a; }

static inline F16 KORA_Abs_F16(F16 a) { return a < 0 ? KORA_Neg_F16(a) : a; }

static inline F32 KORA_Abs_F32(F32 a) { return a < 0 ? KORA_Neg_F32(a) : a; }

/* Only values below zero are negated: -0.0 and NaN come back unchanged. */
static inline FLT KORA_Abs_FLT(FLT a) { return a < 0.0f ? -a : a; }

static inline F16 KORA_AbsSat_F16(F16 a) { return a < 0 ? KORA_NegSat_F16(a) : a; }

static inline F32 KORA_AbsSat_F32(F32 a) { return a < 0 ? KORA_NegSat_F32(a) : a; }

/* ---- Conversions between Q31 and Q15 ----------------------------------- */

/* Q15 with rounding: (a + 0x8000) >> 16, ties toward plus infinity;
 * 0x7FFF where a + 0x8000 would overflow (a >= 0x7FFF8000). The low 16 bits
 * of the logical shift are those of the arithmetic one. */
static inline F16 KORA_RndSat_F16F32(F32 a) {
  if (a >= 0x7FFF8000) return INT16_MAX;
  return OXLEN_WrapS16(((uint32_t)a + 0x8000u) >> 16);
}

/* Q15 to Q31, exact: a x 65536. */
static inline F32 KORA_ConvertPU_F32F16(F16 a) { return OXLEN_WrapS32((uint32_t)a << 16); }

/* Q31 to Q15 without rounding: a >> 16, the upper half. */
static inline F16 KORA_Trunc_F16F32(F32 a) { return OXLEN_WrapS16((uint32_t)a >> 16); }

/* ---- Multiply-accumulate: Mac = a + b x c, Msu = a - b x c, Mnac = b x c - a */

/* The F16 forms add or subtract the Q31 product 2 x b x c to a << 16 in 32
 * bits and keep the upper half. Msu therefore subtracts the product rounded
 * up: it is a - ceil(b x c / 2^15), one below a - KORA_Mul_F16(b, c) whenever
 * b x c is not a multiple of 2^15. */
static inline F16 KORA_Mac_F16(F16 a, F16 b, F16 c) {
  return KORA_Trunc_F16F32(KORA_Add_F32(KORA_ConvertPU_F32F16(a), KORA_Mul_F32F16F16(b, c)));
}

static inline F16 KORA_Msu_F16(F16 a, F16 b, F16 c) {
  return KORA_Trunc_F16F32(KORA_Sub_F32(KORA_ConvertPU_F32F16(a), KORA_Mul_F32F16F16(b, c)));
}

static inline F16 KORA_Mnac_F16(F16 a, F16 b, F16 c) {
  return KORA_Trunc_F16F32(KORA_Sub_F32(KORA_Mul_F32F16F16(b, c), KORA_ConvertPU_F32F16(a)));
}

/* The F32 forms truncate the product before the accumulation. */
static inline F32 KORA_Mac_F32(F32 a, F32 b, F32 c) { return KORA_Add_F32(a, KORA_Mul_F32(b, c)); }

static inline F32 KORA_Msu_F32(F32 a, F32 b, F32 c) { return KORA_Sub_F32(a, KORA_Mul_F32(b, c)); }

static inline F32 KORA_Mnac_F32(F32 a, F32 b, F32 c) { return KORA_Sub_F32(KORA_Mul_F32(b, c), a); }

/* A Q31 accumulator with the Q31 product of two Q15 factors. */
static inline F32 KORA_Mac_F32F16F16(F32 a, F16 b, F16 c) { return KORA_Add_F32(a, KORA_Mul_F32F16F16(b, c)); }

static inline F32 KORA_Msu_F32F16F16(F32 a, F16 b, F16 c) { return KORA_Sub_F32(a, KORA_Mul_F32F16F16(b, c)); }

static inline F32 KORA_Mnac_F32F16F16(F32 a, F16 b, F16 c) { return KORA_Sub_F32(KORA_Mul_F32F16F16(b, c), a); }

/* The saturating forms take the -1 x -1 product as 0x7FFFFFFF, then clamp the sum. */
static inline F16 KORA_MacSat_F16(F16 a, F16 b, F16 c) {
  return KORA_Trunc_F16F32(KORA_AddSat_F32(KORA_ConvertPU_F32F16(a), KORA_MulSat_F32F16F16(b, c)));
}

static inline F32 KORA_MacSat_F32(F32 a, F32 b, F32 c) { return KORA_AddSat_F32(a, KORA_MulSat_F32(b, c)); }

static inline F32 KORA_MacSat_F32F16F16(F32 a, F16 b, F16 c) { return KORA_AddSat_F32(a, KORA_MulSat_F32F16F16(b, c)); }

/* The float forms: the product of two singles is exact in double precision,
 * the sum is formed there and rounded once to single. */
static inline FLT KORA_Mac_FLT(FLT a, FLT b, FLT c) { return (FLT)((double)b * c + a); }

static inline FLT KORA_Msu_FLT(FLT a, FLT b, FLT c) { return (FLT)((double)a - (double)b * c); }

static inline FLT KORA_Mnac_FLT(FLT a, FLT b, FLT c) { return (FLT)((double)b * c - a); }

/* ---- Two-product sums: VMac = a x b + c x d ---------------------------- */

/* Each product saturates in its -1 x -1 case only; their sum wraps. */
static inline F16 KORA_VMac_F16(F16 a, F16 b, F16 c, F16 d) {
  return KORA_Trunc_F16F32(KORA_Add_F32(KORA_MulSat_F32F16F16(a, b), KORA_MulSat_F32F16F16(c, d)));
}

static inline F32 KORA_VMac_F32(F32 a, F32 b, F32 c, F32 d) {
  return KORA_Add_F32(KORA_MulSat_F32(a, b), KORA_MulSat_F32(c, d));
}

static inline F32 KORA_VMac_F32F16F16(F16 a, F16 b, F16 c, F16 d) {
  return KORA_Add_F32(KORA_MulSat_F32F16F16(a, b), KORA_MulSat_F32F16F16(c, d));
}

/* a x b - p rounded to single, where p is a x b rounded to single: the
 * rounding error, exact wherever it is representable. A fused multiply-add
 * and the double-precision difference of the exact product give the same
 * bits. */
static inline FLT kora_product_error_flt(FLT a, FLT b, FLT p) {
#if defined(__FP_FAST_FMAF)
  return __builtin_fmaf(a, b, -p);
#else
  return (FLT)((double)a * b - p);
#endif
}

/* The compensated sum (E1 + E2) + (P1 + P2) of the rounded products P and
 * their rounding errors E. Each product is also an operand of its error
 * term, so no compiler contracts it into the sum. Where P1 + P2 is not
 * finite (an infinite or NaN operand, an overflow) it is the result: the
 * error terms of an infinite product are infinite or NaN themselves and
 * would turn an infinite sum into NaN. */
static inline FLT KORA_VMac_FLT(FLT a, FLT b, FLT c, FLT d) {
  FLT p1 = a * b;
  FLT p2 = c * d;
  FLT e1 = kora_product_error_flt(a, b, p1);
  FLT e2 = kora_product_error_flt(c, d, p2);
  FLT t = p1 + p2;
  if (!(t >= -FLT_MAX && t <= FLT_MAX)) return t;
  return (e1 + e2) + t;
}

/* ---- Shifts ------------------------------------------------------------ */

/* Arithmetic right shift (rounds toward minus infinity). */
static inline F16 KORA_ShR_F16(F16 a, uint16_t n) { return (F16)kora_asr_s32(a, n); }

static inline F32 KORA_ShR_F32(F32 a, uint16_t n) { return kora_asr_s32(a, n); }

/* Left shift, wrapping. */
static inline F16 KORA_ShL_F16(F16 a, uint16_t n) { return OXLEN_WrapS16(kora_shl_u32((uint32_t)a, n)); }

static inline F32 KORA_ShL_F32(F32 a, uint16_t n) { return OXLEN_WrapS32(kora_shl_u32((uint32_t)a, n)); }

/* a << n where that shifts back to a; otherwise 0x7FFFFFFF for a >= 0 and
 * 0x80000000 for a < 0, that is (a >> 31) XOR 0x7FFFFFFF. */
static inline F32 KORA_ShLSat_F32(F32 a, uint16_t n) {
  F32 r = KORA_ShL_F32(a, n);
  return KORA_ShR_F32(r, n) == a ? r : (OXLEN_Asr32(a, 31) ^ INT32_MAX);
}

/* n < 0: a >> -n; n >= 0: a << n, wrapping. */
static inline F16 KORA_ShBi_F16(F16 a, int16_t n) {
  return n < 0 ? (F16)kora_asr_s32(a, kora_right_count(n)) : KORA_ShL_F16(a, (uint16_t)n);
}

static inline F32 KORA_ShBi_F32(F32 a, int16_t n) {
  return n < 0 ? kora_asr_s32(a, kora_right_count(n)) : KORA_ShL_F32(a, (uint16_t)n);
}

/* n < 0: a >> -n; n >= 0: KORA_ShLSat_F32(a, n). */
static inline F32 KORA_ShBiSat_F32(F32 a, int16_t n) {
  return n < 0 ? kora_asr_s32(a, kora_right_count(n)) : KORA_ShLSat_F32(a, (uint16_t)n);
}

/* The 16-bit form: saturates to 0x7FFF / 0x8000. */
static inline F16 KORA_ShBiSat_F16(F16 a, int16_t n) {
  F16 r;
  if (n < 0) return (F16)kora_asr_s32(a, kora_right_count(n));
  r = KORA_ShL_F16(a, (uint16_t)n);
  if (KORA_ShR_F16(r, (uint16_t)n) == a) return r;
  return a < 0 ? INT16_MIN : INT16_MAX;
}

/* ---- Rounding ---------------------------------------------------------- */

/* a rounded to a multiple of 2^n, half-way cases up, keeping its scale: a plus
 * half of the lowest kept bit, at most 0x7FFF, with its n lowest bits cleared. */
static inline F16 KORA_Round_F16(F16 a, uint16_t n) {
  int32_t s;
  if (n >= 16) return 0;
  s = (int32_t)a + (int32_t)((1u << n) >> 1);
  if (s > INT16_MAX) s = INT16_MAX;
  return OXLEN_WrapS16((uint32_t)s & ~((1u << n) - 1u));
}

/* The Q31 form, the sum clamped to 0x7FFFFFFF. */
static inline F32 KORA_Round_F32(F32 a, uint16_t n) {
  uint32_t half;
  F32 s;
  if (n >= 32) return 0;
  half = (1u << n) >> 1;
  s = a > (F32)(0x7FFFFFFFu - half) ? INT32_MAX : KORA_Add_F32(a, (F32)half);
  return OXLEN_WrapS32((uint32_t)s & ~((1u << n) - 1u));
}

/* ---- Normalisation ----------------------------------------------------- */

/* The number of redundant sign bits: the left shift that brings a non-zero
 * value to [0x40000000, 0x7FFFFFFF] or [0x80000000, 0xBFFFFFFF]; 0 for 0. */
static inline uint16_t KORA_Norm_F32(F32 a) {
  uint32_t magnitude_bits = a < 0 ? ~(uint32_t)a : (uint32_t)a;
  if (a == 0) return 0;
  if (magnitude_bits == 0) return 31; /* a = -1 */
  return (uint16_t)(OXLEN_Clz32(magnitude_bits) - 1u);
}

/* The 16-bit form: the shift to [0x4000, 0x7FFF] or [0x8000, 0xBFFF]. */
static inline uint16_t KORA_Norm_F16(F16 a) {
  uint32_t magnitude_bits = (uint32_t)(a < 0 ? ~a : a);
  if (a == 0) return 0;
  if (magnitude_bits == 0) return 15; /* a = -1 */
  return (uint16_t)(OXLEN_Clz32(magnitude_bits) - 17u);
}

/* ---- Quotients --------------------------------------------------------- */

/* (a x 32768) / b, truncating, low 16 bits (meant for |a| < |b|);
 * b = 0 gives 0x7FFF for a > 0 and 0x8000 for a <= 0. */
static inline F16 KORA_Div_F16(F16 a, F16 b) {
  if (b == 0) return a > 0 ? INT16_MAX : INT16_MIN;
  return OXLEN_WrapS16((uint32_t)(((int32_t)a * 32768) / b));
}

/* The saturating form. b = 0 gives 0x7FFF for a > 0 and 0x8000 for a <= 0;
 * with -32768 counted as 32767, |a| < |b| gives the truncated quotient of
 * the operands themselves (it fits), anything else the extreme of the sign. */
static inline F16 KORA_DivSat_F16(F16 a, F16 b) {
  if (b == 0) return a > 0 ? INT16_MAX : INT16_MIN;
  if (KORA_AbsSat_F16(a) < KORA_AbsSat_F16(b)) return (F16)(((int32_t)a * 32768) / b);
  return (a ^ b) < 0 ? INT16_MIN : INT16_MAX;
}

/* Q31 quotient for |a| < |b| with a divisor cut to 16 significant bits:
 * k = Norm(b), q = (a << k) / ((b << k) >> 16), result ShLSat(q, 15);
 * b = 0 gives 0x7FFFFFFF for a > 0 and 0x80000000 for a <= 0.
 * The divisor's magnitude is at least 0x4000, so the division cannot overflow. */
static inline F32 KORA_Div_F32(F32 a, F32 b) {
  uint16_t k;
  int32_t divisor;
  if (b == 0) return a > 0 ? INT32_MAX : INT32_MIN;
  k = KORA_Norm_F32(b);
  divisor = OXLEN_Asr32(KORA_ShL_F32(b, k), 16);
  return KORA_ShLSat_F32(KORA_ShL_F32(a, k) / divisor, 15);
}

/* Q31 quotient with saturation. With s the sign of a XOR b: b = 0 or |a| >= |b|
 * gives 0x7FFFFFFF XOR s; otherwise the divisor magnitude is cut to its 16 top
 * bits and the magnitude quotient q gives (q << 15) XOR s, or 0x7FFFFFFF XOR s
 * above 0xFFFF. A negative quotient is thus the complement of the magnitude,
 * one below its negation: a tiny negative quotient gives -1, not 0. Stored
 * models rely on that bias. */
static inline F32 KORA_DivSat_F32(F32 a, F32 b) {
  uint32_t sign = ((uint32_t)a ^ (uint32_t)b) >> 31 ? 0xFFFFFFFFu : 0u;
  uint32_t num = a < 0 ? 0u - (uint32_t)a : (uint32_t)a;
  uint32_t den = b < 0 ? 0u - (uint32_t)b : (uint32_t)b;
  uint32_t n, q;
  if (den == 0 || num >= den) return OXLEN_WrapS32(0x7FFFFFFFu ^ sign);
  n = OXLEN_Clz32(den);
  q = (num << n) / ((den << n) >> 16);
  if (q > 0xFFFFu) return OXLEN_WrapS32(0x7FFFFFFFu ^ sign);
  return OXLEN_WrapS32((q << 15) ^ sign);
}

/* IEEE single division: b = 0 gives an infinity or NaN. */
static inline FLT KORA_Div_FLT(FLT a, FLT b) { return a / b; }

/* ---- Conversions between the formats ----------------------------------- */

/* a x 2^-15, exact. */
static inline FLT KORA_ConvertPU_FLTF16(F16 a) { return (FLT)a * 0x1p-15f; }

/* The nearest single to a x 2^-31. */
static inline FLT KORA_ConvertPU_FLTF32(F32 a) { return (FLT)a * 0x1p-31f; }

/* a >= 1.0 gives 0x7FFF, a < -1.0 0x8000, NaN 0; otherwise a x 32768
 * truncated toward zero. */
static inline F16 KORA_ConvertPU_F16FLT(FLT a) {
  if (a >= 1.0f) return INT16_MAX;
  if (a < -1.0f) return INT16_MIN;
  if (a != a) return 0;
  return (F16)(int32_t)(a * 32768.0f);
}

/* The Q31 form: 0x7FFFFFFF, 0x80000000, NaN 0, or a x 2^31 truncated. */
static inline F32 KORA_ConvertPU_F32FLT(FLT a) {
  if (a >= 1.0f) return INT32_MAX;
  if (a < -1.0f) return INT32_MIN;
  if (a != a) return 0;
  return (F32)(a * 0x1p31f);
}

/* A fractional value times a non-negative scale, or divided by the magnitude
 * of a negative one (-1 counting as the largest value), the quotient
 * saturating. Q31 result: the exact Q31 product, or the saturating Q31
 * quotient of both operands moved to Q31. */
static inline F32 KORA_Convert_F32F16(F16 a, F16 b) {
  if (b >= 0) return KORA_Mul_F32F16F16(a, b);
  return KORA_DivSat_F32(KORA_ConvertPU_F32F16(a), KORA_ConvertPU_F32F16(KORA_NegSat_F16(b)));
}

/* Float result: the Q31 product rounded to single, or the single quotient of
 * the two operands as singles, exactly 1.0 or -1.0 where it reaches them. */
static inline FLT KORA_Convert_FLTF16(F16 a, F16 b) {
  F16 magnitude;
  if (b >= 0) return (FLT)KORA_Mul_F32F16F16(a, b) * 0x1p-31f;
  magnitude = KORA_NegSat_F16(b);
  if (a >= magnitude) return 1.0f;
  if (a <= b) return -1.0f;
  return ((FLT)a * 0x1p-15f) / ((FLT)magnitude * 0x1p-15f);
}

/* The Q31 form: the exact 64-bit product rounded once to single, or the
 * quotient of both operands rounded to single. */
static inline FLT KORA_Convert_FLTF32(F32 a, F32 b) {
  F32 magnitude;
  if (b >= 0) return (FLT)((int64_t)a * b) * 0x1p-62f;
  magnitude = KORA_NegSat_F32(b);
  if (a >= magnitude) return 1.0f;
  if (a <= b) return -1.0f;
  return ((FLT)a * 0x1p-31f) / ((FLT)magnitude * 0x1p-31f);
}

/* From float a scale always multiplies, whatever its sign: the single product
 * converted as KORA_ConvertPU_F16FLT does. */
static inline F16 KORA_Convert_F16FLT(FLT a, FLT b) { return KORA_ConvertPU_F16FLT(a * b); }

static inline F32 KORA_Convert_F32FLT(FLT a, FLT b) { return KORA_ConvertPU_F32FLT(a * b); }

#ifdef __cplusplus
}
#endif

#endif
