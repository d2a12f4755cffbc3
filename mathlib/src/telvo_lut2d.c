#include "telvo_lut2d.h"

#include <stddef.h>

#include "telvo_lut_steps.h"

/* Entries per row: 2^shift2 + 1. */
static int32_t row_length(uint32_t shift2) { return OXLEN_WrapS32((1u << (shift2 & 31u)) + 1u); }

/* Along the first input in both columns, then along the second. */
F32 TELVO_Lut2D_F32(F32 x1, F32 x2, const TELVO_Lut2DParams_F32 *params) {
  int32_t n = row_length(params->shift2);
  uint32_t f1 = telvo_lut_fraction_f32(x1, params->shift1);
  uint32_t f2 = telvo_lut_fraction_f32(x2, params->shift2);
  const F32 *p =
      params->table + (ptrdiff_t)telvo_lut_index_f32(x1, params->shift1) * n + telvo_lut_index_f32(x2, params->shift2);
  F32 a = telvo_lut_step_f32(p[0], p[n], f1);
  F32 b = telvo_lut_step_f32(p[1], p[n + 1], f1);
  return telvo_lut_step_f32(a, b, f2);
}

/* The first step keeps both column values in Q31; the second is the Q31 step
 * between them, of which the result is the upper half. */
F16 TELVO_Lut2D_F16(F16 x1, F16 x2, const TELVO_Lut2DParams_F16 *params) {
  int32_t n = row_length(params->shift2);
  uint32_t f1 = telvo_lut_fraction_f16(x1, params->shift1);
  uint32_t f2 = telvo_lut_fraction_f16(x2, params->shift2);
  const F16 *p =
      params->table + (ptrdiff_t)telvo_lut_index_f16(x1, params->shift1) * n + telvo_lut_index_f16(x2, params->shift2);
  F32 a = OXLEN_WrapS32(telvo_lut_step_f16(p[0], p[n], f1));
  F32 b = OXLEN_WrapS32(telvo_lut_step_f16(p[1], p[n + 1], f1));
  return KORA_Trunc_F16F32(telvo_lut_step_f32(a, b, f2));
}
