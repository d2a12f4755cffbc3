/* The F32 four-quadrant arc tangent, with its quotient as a parameter: the
 * builds differ only there (telvo_atanyx_quotient.h). */
#ifndef TELVO_ATANYX_KERNEL_H
#define TELVO_ATANYX_KERNEL_H

#include "kora.h"
#include "telvo_atan_own.h"

#define TELVO_HALF_PI_F32 0x40000000
#define TELVO_QUARTER_PI_F32 0x20000000

/* The Q31 quotient n / d for 0 <= n < d. */
typedef F32 (*telvo_quotient_f32)(F32 n, F32 d);

static inline F32 telvo_atanyx_f32(F32 y, F32 x, telvo_quotient_f32 quotient) {
  F32 ry, rx, base, q;
  if (y == 0) return x >= 0 ? 0 : INT32_MAX;
  if (x == 0) return y > 0 ? TELVO_HALF_PI_F32 : -TELVO_HALF_PI_F32;
  /* Rotate the point into the first quadrant as (rx, ry); -1 counts as 0x7FFFFFFF. */
  if (x > 0) {
    ry = y > 0 ? y : x;
    rx = y > 0 ? x : KORA_AbsSat_F32(y);
    base = y > 0 ? 0 : -TELVO_HALF_PI_F32;
  } else {
    ry = y > 0 ? KORA_AbsSat_F32(x) : KORA_AbsSat_F32(y);
    rx = y > 0 ? y : KORA_AbsSat_F32(x);
    base = y > 0 ? TELVO_HALF_PI_F32 : INT32_MIN;
  }
  if (ry < rx) return KORA_AddSat_F32(base, telvo_atan_own_f32(quotient(ry, rx)));
  base = KORA_Add_F32(base, TELVO_QUARTER_PI_F32);
  if (ry == rx) return KORA_AddSat_F32(base, telvo_atan_own_f32(0));
  /* atan(Y/X) = pi/4 + atan((Y - X) / (Y + X)), both halved to stay in 31 bits. */
  q = quotient(OXLEN_WrapS32(((uint32_t)ry - (uint32_t)rx) >> 1), OXLEN_WrapS32(((uint32_t)ry + (uint32_t)rx) >> 1));
  return KORA_AddSat_F32(base, telvo_atan_own_f32(q));
}

#endif
