/* Vectors of the float arc tangent: the shortcut, the three reductions and
 * large ratios. */
#include "telvo_atan.h"
#include "telvo_vectors.h"

static float atan_flt(float x) { return TELVO_Atan_FLT(x, &flttelvoAtanCoef); }

void oxvec_group_telvo_atan_flt(void) {
  telvo_vec_flt_expect("TELVO_Atan_FLT", 1.0e-39f, atan_flt(1.0e-39f), 1.0e-39f);
  telvo_vec_flt_grid("TELVO_Atan_FLT", atan_flt, 0xDE800000u, 0x5E800000u); /* +-2^62 */
  telvo_vec_flt_linear("TELVO_Atan_FLT", atan_flt, 4.0f);
}
