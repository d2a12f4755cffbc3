/* The interval steps shared by the one- and two-dimensional tables. */
#ifndef TELVO_LUT_STEPS_H
#define TELVO_LUT_STEPS_H

#include "kora.h"

/* The signed interval index of a Q31 input: x >> (31 - shift). */
static inline int32_t telvo_lut_index_f32(F32 x, uint32_t shift) { return OXLEN_Asr32(x, 31u - shift); }

/* The position in the interval as a 15-bit fraction: the 15 bits below the
 * index. */
static inline uint32_t telvo_lut_fraction_f32(F32 x, uint32_t shift) {
  return ((uint32_t)x << (shift & 31u)) >> 16 & 0x7FFFu;
}

static inline int32_t telvo_lut_index_f16(F16 x, uint32_t shift) { return OXLEN_Asr32(x, 15u - shift); }

static inline uint32_t telvo_lut_fraction_f16(F16 x, uint32_t shift) { return (uint32_t)x << (shift & 31u) & 0x7FFFu; }

/* base + 2 f (hi(other) - hi(base)) in wrapping 32-bit arithmetic: the slope
 * sees only the upper 16 bits of the two values, the base stays exact. */
static inline F32 telvo_lut_step_f32(F32 base, F32 other, uint32_t fraction) {
  uint32_t twice = fraction << 1;
  return OXLEN_WrapS32((uint32_t)base - twice * (uint32_t)OXLEN_Asr32(base, 16) +
                       twice * (uint32_t)OXLEN_Asr32(other, 16));
}

/* base x 65536 + 2 f (other - base) in wrapping 32-bit arithmetic: a Q15 step
 * kept in Q31. */
static inline uint32_t telvo_lut_step_f16(int32_t base, int32_t other, uint32_t fraction) {
  uint32_t twice = fraction << 1;
  return ((uint32_t)base << 16) - twice * (uint32_t)base + twice * (uint32_t)other;
}

/* 2^shift as a float, built from its exponent bits: no libm on the targets. */
static inline float telvo_lut_pow2_flt(uint32_t shift) {
  union {
    uint32_t bits;
    float value;
  } pow2;
  pow2.bits = (127u + shift) << 23;
  return pow2.value;
}

/* The interval index of a scaled FLT input: the truncation, one less for a
 * negative input. A negative whole number therefore lands at the top of the
 * interval below it (-1.0 gives -2 with the fraction 1), which reaches the
 * same entry. */
static inline int32_t telvo_lut_index_flt(float scaled, float x) { return (int32_t)scaled - (x < 0.0f ? 1 : 0); }

#endif
