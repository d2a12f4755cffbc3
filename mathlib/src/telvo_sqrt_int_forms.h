/* The integer bit-by-bit form of the fractional square root: no division,
 * no floating point, fifteen compare-and-set steps on 16 x 16-bit squares. */
#ifndef TELVO_SQRT_INT_FORMS_H
#define TELVO_SQRT_INT_FORMS_H

#include "kora.h"

/* floor(sqrt(v)) for v < 2^30, one result bit at a time from bit 14 down,
 * each bit kept where its square still fits (an exact square keeps it). */
static inline uint32_t telvo_isqrt30(uint32_t v) {
  uint32_t root = 0;
  uint32_t bit;
  for (bit = 1u << 14; bit != 0; bit >>= 1) {
    uint32_t trial = root + bit;
    if (trial * trial <= v) root = trial;
  }
  return root;
}

/* The Q31 root is 2^16 sqrt(x / 2): 16 significant bits. */
static inline F32 telvo_sqrt_int_f32(F32 x) {
  if (x <= 0) return 0;
  return OXLEN_WrapS32(telvo_isqrt30((uint32_t)x >> 1) << 16);
}

static inline F16 telvo_sqrt_int_f16(F16 x) {
  if (x <= 0) return 0;
  return (F16)telvo_isqrt30((uint32_t)x << 15);
}

#endif
