/* KORA: the arithmetic primitives, with the exact rounding and
 * saturation of its table. Every other family is built from them.
 *
 * They are inline functions, so no library object holds them. Products are
 * truncated (rounded toward minus infinity), quotients truncate toward zero.
 * Shift counts are in contract in 0..31 (-31..31 for the bidirectional form),
 * 0..15 (-15..15) for 16-bit values; other counts are taken modulo 32 and give
 * defined but unspecified results. */
#ifndef KORA_H
#define KORA_H

#include <stdint.h>

#include "oxlen_bits.h"
#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Products ---------------------------------------------------------- */

/* (a x b) >> 31, low 32 bits: -1 x -1 wraps to 0x80000000. Bits 31..62 of the
 * product are the same for a logical and an arithmetic shift. */
static inline F32 KORA_Mul_F32(F32 a, F32 b) {
  return OXLEN_WrapS32((uint32_t)((uint64_t)((int64_t)a * b) >> 31));
}

/* As KORA_Mul_F32; 0x80000000 (only from -1 x -1) becomes 0x7FFFFFFF. */
static inline F32 KORA_MulSat_F32(F32 a, F32 b) {
  F32 r = KORA_Mul_F32(a, b);
  return r == INT32_MIN ? INT32_MAX : r;
}

/* (a x b) >> 15, low 16 bits: -1 x -1 wraps to 0x8000. */
static inline F16 KORA_Mul_F16(F16 a, F16 b) {
  return OXLEN_WrapS16((uint32_t)((int32_t)a * b) >> 15);
}

/* As KORA_Mul_F16; 0x8000 (only from -1 x -1) becomes 0x7FFF. */
static inline F16 KORA_MulSat_F16(F16 a, F16 b) {
  F16 r = KORA_Mul_F16(a, b);
  return r == INT16_MIN ? INT16_MAX : r;
}

/* Q31 product of two Q15 values, 2 x a x b in 32 bits: -1 x -1 wraps to 0x80000000. */
static inline F32 KORA_Mul_F32F16F16(F16 a, F16 b) {
  return OXLEN_WrapS32((uint32_t)((int32_t)a * b) << 1);
}

/* As KORA_Mul_F32F16F16; 0x80000000 becomes 0x7FFFFFFF. */
static inline F32 KORA_MulSat_F32F16F16(F16 a, F16 b) {
  F32 r = KORA_Mul_F32F16F16(a, b);
  return r == INT32_MIN ? INT32_MAX : r;
}

/* a + KORA_Mul_F32(b, c), wrapping. */
static inline F32 KORA_Mac_F32(F32 a, F32 b, F32 c) {
  return OXLEN_WrapS32((uint32_t)a + (uint32_t)KORA_Mul_F32(b, c));
}

/* (a x 65536 + 2 x b x c) >> 16 in 32 bits, low 16 bits: a + (b x c >> 15), wrapping. */
static inline F16 KORA_Mac_F16(F16 a, F16 b, F16 c) {
  uint32_t acc = ((uint32_t)a << 16) + ((uint32_t)((int32_t)b * c) << 1);
  return OXLEN_WrapS16(acc >> 16);
}

/* ---- Sums and differences ---------------------------------------------- */

static inline F16 KORA_Add_F16(F16 a, F16 b) {
  return OXLEN_WrapS16((uint32_t)a + (uint32_t)b);
}

static inline F32 KORA_Add_F32(F32 a, F32 b) {
  return OXLEN_WrapS32((uint32_t)a + (uint32_t)b);
}

static inline F16 KORA_Sub_F16(F16 a, F16 b) {
  return OXLEN_WrapS16((uint32_t)a - (uint32_t)b);
}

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
  F32 d = OXLEN_WrapS32((uint32_t)a - (uint32_t)b);
  if (((a ^ b) & (a ^ d)) < 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return d;
}

static inline F16 KORA_AddSat_F16(F16 a, F16 b) {
  return OXLEN_Sat16((int32_t)a + b);
}

static inline F16 KORA_SubSat_F16(F16 a, F16 b) {
  return OXLEN_Sat16((int32_t)a - b);
}

/* ---- Negation and absolute value --------------------------------------- */

/* Wrapping: the minimum stays the minimum. */
static inline F16 KORA_Neg_F16(F16 a) {
  return OXLEN_WrapS16(0u - (uint32_t)a);
}

static inline F32 KORA_Neg_F32(F32 a) {
  return OXLEN_WrapS32(0u - (uint32_t)a);
}

/* The minimum gives the maximum. */
static inline F16 KORA_NegSat_F16(F16 a) {
  return a == INT16_MIN ? INT16_MAX : (F16)-a;
}

static inline F32 KORA_NegSat_F32(F32 a) {
  return a == INT32_MIN ? INT32_MAX : -a;
}

static inline F16 KORA_Abs_F16(F16 a) {
  return a < 0 ? KORA_Neg_F16(a) : a;
}

static inline F32 KORA_Abs_F32(F32 a) {
  return a < 0 ? KORA_Neg_F32(a) : a;
}

static inline F16 KORA_AbsSat_F16(F16 a) {
  return a < 0 ? KORA_NegSat_F16(a) : a;
}

static inline F32 KORA_AbsSat_F32(F32 a) {
  return a < 0 ? KORA_NegSat_F32(a) : a;
}

/* ---- Shifts ------------------------------------------------------------ */

/* Arithmetic right shift (rounds toward minus infinity). */
static inline F16 KORA_ShR_F16(F16 a, uint16_t n) {
  return (F16)OXLEN_Asr32(a, n);
}

static inline F32 KORA_ShR_F32(F32 a, uint16_t n) {
  return OXLEN_Asr32(a, n);
}

/* Left shift, wrapping. */
static inline F16 KORA_ShL_F16(F16 a, uint16_t n) {
  return OXLEN_WrapS16((uint32_t)a << (n & 31u));
}

static inline F32 KORA_ShL_F32(F32 a, uint16_t n) {
  return OXLEN_WrapS32((uint32_t)a << (n & 31u));
}

/* a << n where that shifts back to a; otherwise 0x7FFFFFFF for a >= 0 and
 * 0x80000000 for a < 0, that is (a >> 31) XOR 0x7FFFFFFF. */
static inline F32 KORA_ShLSat_F32(F32 a, uint16_t n) {
  F32 r = KORA_ShL_F32(a, n);
  return KORA_ShR_F32(r, n) == a ? r : (OXLEN_Asr32(a, 31) ^ INT32_MAX);
}

/* n < 0: a >> -n; n >= 0: KORA_ShLSat_F32(a, n). */
static inline F32 KORA_ShBiSat_F32(F32 a, int16_t n) {
  return n < 0 ? OXLEN_Asr32(a, (uint32_t)-n) : KORA_ShLSat_F32(a, (uint16_t)n);
}

/* The 16-bit form: saturates to 0x7FFF / 0x8000. */
static inline F16 KORA_ShBiSat_F16(F16 a, int16_t n) {
  F16 r;
  if (n < 0) return (F16)OXLEN_Asr32(a, (uint32_t)-n);
  r = KORA_ShL_F16(a, (uint16_t)n);
  if (KORA_ShR_F16(r, (uint16_t)n) == a) return r;
  return a < 0 ? INT16_MIN : INT16_MAX;
}

/* ---- Conversions between Q31 and Q15 ----------------------------------- */

/* Q15 with rounding: (a + 0x8000) >> 16, ties toward plus infinity;
 * 0x7FFF where a + 0x8000 would overflow (a >= 0x7FFF8000). The low 16 bits
 * of the logical shift are those of the arithmetic one. */
static inline F16 KORA_RndSat_F16F32(F32 a) {
  if (a >= 0x7FFF8000) return INT16_MAX;
  return OXLEN_WrapS16(((uint32_t)a + 0x8000u) >> 16);
}

/* Q15 to Q31, exact: a x 65536. */
static inline F32 KORA_ConvertPU_F32F16(F16 a) {
  return OXLEN_WrapS32((uint32_t)a << 16);
}

/* Q31 to Q15 without rounding: a >> 16, the upper half. */
static inline F16 KORA_Trunc_F16F32(F32 a) {
  return OXLEN_WrapS16((uint32_t)a >> 16);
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
 * above 0xFFFF. A negative quotient is thus the complement of the magnitude. */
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

#ifdef __cplusplus
}
#endif

#endif
