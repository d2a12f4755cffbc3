/* The FPU form of the fractional square root: the input rounded to single
 * precision (24 significant bits), one square-root instruction, and the root
 * truncated back. */
#ifndef TELVO_SQRT_FPU_FORMS_H
#define TELVO_SQRT_FPU_FORMS_H

#include "kora.h"
#include "telvo_fsqrt.h"

#define TELVO_TWO_POW_M31 4.656612873077392578125e-10f /* 2^-31 */
#define TELVO_TWO_POW_M15 3.0517578125e-05f            /* 2^-15 */
#define TELVO_TWO_POW_31 2147483648.0f

/* s 2^31 truncated toward zero, saturated at 0x7FFFFFFF (s = 1.0 reaches 2^31). */
static inline F32 telvo_q31_of_root(float s) {
  float scaled = s * TELVO_TWO_POW_31;
  return scaled >= TELVO_TWO_POW_31 ? INT32_MAX : (F32)scaled;
}

static inline F32 telvo_sqrt_fpu_f32(F32 x) {
  if (x <= 0) return 0;
  return telvo_q31_of_root(telvo_fsqrt((float)x * TELVO_TWO_POW_M31));
}

static inline F16 telvo_sqrt_fpu_f16(F16 x) {
  if (x <= 0) return 0;
  return KORA_Trunc_F16F32(telvo_q31_of_root(telvo_fsqrt((float)x * TELVO_TWO_POW_M15)));
}

#endif
