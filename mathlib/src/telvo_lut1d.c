/*
 * Interpolates linearly between table entries 2^-shift apart.
 */
#include "telvo_lut1d.h"

#include "telvo_lut_steps.h"

F32 TELVO_Lut1D_F32(F32 x, const TELVO_Lut1DParams_F32 *params) {
  /* The index is signed, so table points at the entry for x = 0: with shift 2 the index runs from
     -4 to 3, and entry[1] reaches 4. */
  const F32 *entry = params->table + telvo_lut_index_f32(x, params->shift);
  return telvo_lut_step_f32(entry[0], entry[1], telvo_lut_fraction_f32(x, params->shift));
}

/* y0 + floor(f (y1 - y0) / 32768), wrapping to 16 bits. */
F16 TELVO_Lut1D_F16(F16 x, const TELVO_Lut1DParams_F16 *params) {
  const F16 *entry = params->table + telvo_lut_index_f16(x, params->shift);
  return OXLEN_WrapS16(telvo_lut_step_f16(entry[0], entry[1], telvo_lut_fraction_f16(x, params->shift)) >> 16);
}
