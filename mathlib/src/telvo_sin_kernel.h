/* The sine polynomial shared by TELVO_Sin, TELVO_Cos and TELVO_SinCos, which
 * differ only in the angle they feed it and the table type they take. */
#ifndef TELVO_SIN_KERNEL_H
#define TELVO_SIN_KERNEL_H

#include "kora.h"
#include "telvo_flt_angles.h"

/* -|2a| with 2a wrapped: folds the angle to [-pi/2, 0] in units of pi/2, the
 * magnitude negated so that the full magnitude 1.0 is representable. */
static inline F32 telvo_fold_sin_f32(F32 a) {
  F32 twice = KORA_ShL_F32(a, 1);
  return twice > 0 ? -twice : twice;
}

static inline F16 telvo_fold_sin_f16(F16 a) {
  F16 twice = KORA_ShL_F16(a, 1);
  return twice > 0 ? (F16)-twice : twice;
}

static inline F32 telvo_sin_f32(F32 a, const F32 c[5]) {
  F32 x = telvo_fold_sin_f32(a);
  F32 x2 = KORA_MulSat_F32(x, x);
  F32 p = KORA_Mac_F32(c[1], x2, c[0]);
  F32 r;
  p = KORA_Mac_F32(c[2], x2, p);
  p = KORA_Mac_F32(c[3], x2, p);
  p = KORA_Mac_F32(c[4], x2, p);
  /* The table's last coefficient is pi/4, so the product is doubled. For a
   * negative angle the saturated -1.0 stays un-negated. */
  r = KORA_ShLSat_F32(KORA_Mul_F32(x, p), 1);
  return a > 0 ? KORA_NegSat_F32(r) : r;
}

static inline F16 telvo_sin_f16(F16 a, const F16 c[4]) {
  F16 x = telvo_fold_sin_f16(a);
  F16 x2 = KORA_MulSat_F16(x, x);
  F16 p = KORA_Mac_F16(c[1], x2, c[0]);
  F16 r;
  p = KORA_Mac_F16(c[2], x2, p);
  p = KORA_Mac_F16(c[3], x2, p);
  /* The table's last coefficient is pi/2 - 1: r = x (1 + p). */
  r = KORA_AddSat_F16(x, KORA_MulSat_F16(x, p));
  return a > 0 ? KORA_NegSat_F16(r) : r;
}

/* y + y z (c2 + z (c1 + z c0)) with z = y^2, for y in [-pi/2, pi/2]. */
static inline float telvo_sin_poly_flt(float y, const float c[3]) {
  float z = y * y;
  float t = z * c[0] + c[1];
  t = t * z + c[2];
  t = t * z;
  return y * t + y;
}

/* Below 2^-13 the polynomial's correction is under half an ulp. */
#define TELVO_SIN_TINY 1.220703125e-4f /* 2^-13, 0x39000000 */

static inline float telvo_sin_flt(float angle, const float c[3]) {
  float y = angle < 0.0f ? -angle : angle;
  float s;
  if (y < TELVO_SIN_TINY) return angle;
  if (y > TELVO_PI2_HI) y = (TELVO_PI_HI - y) - TELVO_PI_LO;
  s = telvo_sin_poly_flt(y, c);
  return angle < 0.0f ? -s : s;
}

/* The polynomial at pi/2 - |x|, which lies in [-pi/2, pi/2] for |x| <= pi. */
static inline float telvo_cos_flt(float angle, const float c[3]) {
  float y = angle >= 0.0f ? (TELVO_PI2_HI - angle) - TELVO_PI2_LO : (angle + TELVO_PI2_HI) - TELVO_PI2_LO;
  return telvo_sin_poly_flt(y, c);
}

#endif
