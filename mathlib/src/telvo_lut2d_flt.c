/*
 * Bilinear interpolation in a row-major float table, first along x1 in two neighbouring columns,
 * then along x2 between the results.
 */
#include "telvo_lut2d.h"

#include <stddef.h>

#include "telvo_lut_steps.h"

FLT TELVO_Lut2D_FLT(FLT x1, FLT x2, const TELVO_Lut2DParams_FLT *params) {
  /* Row stride: shift2 = 2 gives 5 entries. */
  int32_t n = OXLEN_WrapS32((1u << (params->shift2 & 31u)) + 1u);
  FLT t1 = telvo_lut_pow2_flt(params->shift1) * x1;
  FLT t2 = telvo_lut_pow2_flt(params->shift2) * x2;
  int32_t i = telvo_lut_index_flt(t1, x1);
  int32_t j = telvo_lut_index_flt(t2, x2);
  FLT f1 = t1 - (FLT)i;
  FLT f2 = t2 - (FLT)j;
  const FLT *p = params->table + (ptrdiff_t)i * n + j;
  FLT a = p[0] + (p[n] - p[0]) * f1;
  FLT b = p[1] + (p[n + 1] - p[1]) * f1;
  return a + (b - a) * f2;
}
