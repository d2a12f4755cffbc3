/* The fixed-point arc sine shared by TELVO_Asin and TELVO_Acos (tables of
 * the same shape): a polynomial in |x| up to 0.5 and in sqrt(1 - |x|) above.
 * The square root is a parameter, since its form depends on the build. */
#ifndef TELVO_ASIN_KERNEL_H
#define TELVO_ASIN_KERNEL_H

#include "kora.h"

/* Above 0.5 the polynomial runs in the root. */
#define TELVO_ASIN_ROOT_FROM_F32 0x3FFFFFFE
#define TELVO_ASIN_ROOT_FROM_F16 0x3FFE
/* Roots up to 0.054657 (|x| from about 0.99701) take the F32 table's row 2. */
#define TELVO_ASIN_ROW2_ROOT_F32 0x6FF0000

static inline F32 telvo_asin_poly_f32(const F32 c[5], F32 v) {
  F32 r = KORA_Mac_F32(c[1], v, c[0]);
  r = KORA_Mac_F32(c[2], v, r);
  r = KORA_Mac_F32(c[3], v, r);
  return KORA_Mac_F32(c[4], v, r);
}

typedef F32 (*telvo_sqrt_f32)(F32 x);
typedef F16 (*telvo_sqrt_f16)(F16 x);

static inline F32 telvo_asin_f32(F32 x, const F32 c[3][5], telvo_sqrt_f32 root) {
  F32 v, r;
  if (x == INT32_MIN) {
    /* 1 - |x| = 0: the smallest positive value stands in for it. */
    v = root(1);
    r = telvo_asin_poly_f32(c[v <= TELVO_ASIN_ROW2_ROOT_F32 ? 2 : 1], v);
  } else {
    F32 m = x < 0 ? -x : x;
    if (m > TELVO_ASIN_ROOT_FROM_F32) {
      v = root(OXLEN_WrapS32(0x80000000u - (uint32_t)m));
      r = telvo_asin_poly_f32(c[v <= TELVO_ASIN_ROW2_ROOT_F32 ? 2 : 1], v);
    } else {
      r = telvo_asin_poly_f32(c[0], m);
    }
  }
  return x > 0 ? r : KORA_Neg_F32(r);
}

/* Not for -32768, which both callers answer exactly. */
static inline F16 telvo_asin_f16(F16 x, const F16 c[2][5], telvo_sqrt_f16 root) {
  F16 m = x < 0 ? (F16)-x : x;
  const F16 *row = c[0];
  F16 v = m, r;
  if (m > TELVO_ASIN_ROOT_FROM_F16) {
    v = root((F16)(0x8000 - m));
    row = c[1];
  }
  r = KORA_Mac_F16(row[1], v, row[0]);
  r = KORA_Mac_F16(row[2], v, r);
  r = KORA_Mac_F16(row[3], v, r);
  r = KORA_Mac_F16(row[4], v, r);
  return x > 0 ? r : KORA_Neg_F16(r);
}

#endif
