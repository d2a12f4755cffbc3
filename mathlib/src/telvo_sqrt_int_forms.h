/* The integer bit-by-bit form of the fractional square root: no division,
 * no floating point, fifteen compare-and-set steps on 16 x 16-bit squares. */
#ifndef TELVO_SQRT_INT_FORMS_H
#define TELVO_SQRT_INT_FORMS_H

#include "kora.h"

/* One step: the result bit `bit` is kept where the square of the root with
 * it still fits (an exact square keeps it). root + bit < 2^15, so the square
 * is a 16 x 16-bit product. */
static inline uint32_t telvo_isqrt_step(uint32_t root, uint32_t bit, uint32_t v) {
  uint32_t trial = root + bit;
  return trial * trial <= v ? trial : root;
}

/* floor(sqrt(v)) for v < 2^30: the fifteen steps from bit 14 down, written
 * out so that no loop counter runs on the small cores. */
static inline uint32_t telvo_isqrt30(uint32_t v) {
  uint32_t root = telvo_isqrt_step(0, 1u << 14, v);
  root = telvo_isqrt_step(root, 1u << 13, v);
  root = telvo_isqrt_step(root, 1u << 12, v);
  root = telvo_isqrt_step(root, 1u << 11, v);
  root = telvo_isqrt_step(root, 1u << 10, v);
  root = telvo_isqrt_step(root, 1u << 9, v);
  root = telvo_isqrt_step(root, 1u << 8, v);
  root = telvo_isqrt_step(root, 1u << 7, v);
  root = telvo_isqrt_step(root, 1u << 6, v);
  root = telvo_isqrt_step(root, 1u << 5, v);
  root = telvo_isqrt_step(root, 1u << 4, v);
  root = telvo_isqrt_step(root, 1u << 3, v);
  root = telvo_isqrt_step(root, 1u << 2, v);
  root = telvo_isqrt_step(root, 1u << 1, v);
  return telvo_isqrt_step(root, 1u, v);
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
