/* Vectors of the float moving average: a step response over windows of
 * 1 to 16 samples (dyadic, so exact for the first steps). */
#include "runda_filterma.h"
#include "stateful_vectors.h"

void oxvec_group_runda_filterma_flt(void) {
  static const float factors[] = {1.0f, 0.5f, 0.25f, 0.0625f};
  unsigned i;
  int k;
  for (i = 0; i < sizeof factors / sizeof factors[0]; ++i) {
    RUNDA_FilterMAParams_FLT p = {0.0f, 0.0f};
    p.windowFactor = factors[i];
    RUNDA_FilterMASetState_FLT(-0.5f, &p);
    for (k = 0; k < 8; ++k) {
      oxvec_case("RUNDA_FilterMA_FLT");
      stateful_flt(RUNDA_FilterMA_FLT(0.75f, &p));
      stateful_flt(p.acc);
      oxvec_end();
    }
  }
}
