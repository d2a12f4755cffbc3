/* Vectors of the float tangent over [-pi, pi], its three branches and the
 * shortcut for tiny angles. */
#include "telvo_tan.h"
#include "telvo_vectors.h"

static float tan_flt(float x) { return TELVO_Tan_FLT(x, &flttelvoTanCoef); }

void oxvec_group_telvo_tan_flt(void) {
  telvo_vec_flt_expect("TELVO_Tan_FLT", 1.0e-4f, tan_flt(1.0e-4f), 1.0e-4f);
  telvo_vec_flt_case("TELVO_Tan_FLT", tan_flt, 0.785398185253143f);
  telvo_vec_flt_case("TELVO_Tan_FLT", tan_flt, 1.5707963705062866f);
  telvo_vec_flt_case("TELVO_Tan_FLT", tan_flt, 2.356194496154785f);
  telvo_vec_flt_grid("TELVO_Tan_FLT", tan_flt, TELVO_VEC_MINUS_PI_BITS, TELVO_VEC_PI_BITS);
  telvo_vec_flt_linear("TELVO_Tan_FLT", tan_flt, telvo_vec_float(TELVO_VEC_PI_BITS));
}
