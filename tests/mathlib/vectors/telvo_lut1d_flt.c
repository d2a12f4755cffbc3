/* Vectors of the float one-dimensional table, negative whole multiples of
 * the step included (they read the interval below). */
#include "stateful_vectors.h"
#include "telvo_lut1d.h"

void oxvec_group_telvo_lut1d_flt(void) {
  static const float entries[] = {-2.0f, -1.0f, 0.0f, 1.0f, 2.5f};
  static const float inputs[] = {-0.375f, -0.25f, -0.125f, 0.0f, 0.125f, 0.3125f, 0.46875f};
  TELVO_Lut1DParams_FLT p = {2, entries + 2};
  unsigned k;
  for (k = 0; k < sizeof inputs / sizeof inputs[0]; ++k) {
    oxvec_case("TELVO_Lut1D_FLT");
    stateful_flt(TELVO_Lut1D_FLT(inputs[k], &p));
    oxvec_end();
  }
  stateful_check(TELVO_Lut1D_FLT(-0.25f, &p) == -1.0f);
}
