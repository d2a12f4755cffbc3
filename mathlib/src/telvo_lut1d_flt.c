/*
 * Float linear interpolation; x is not limited here, so the caller keeps it within the table.
 */
#include "telvo_lut1d.h"

#include "telvo_lut_steps.h"

FLT TELVO_Lut1D_FLT(FLT x, const TELVO_Lut1DParams_FLT *params) {
  FLT scaled = telvo_lut_pow2_flt(params->shift) * x;
  int32_t index = telvo_lut_index_flt(scaled, x);
  FLT fraction = scaled - (FLT)index;
  const FLT *entry = params->table + index;
  return entry[0] + (entry[1] - entry[0]) * fraction;
}
