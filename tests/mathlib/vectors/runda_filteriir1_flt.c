/* Vectors of the float first-order IIR filter on exact dyadic operands. */
#include "runda_filteriir1.h"
#include "stateful_vectors.h"

void oxvec_group_runda_filteriir1_flt(void) {
  uint32_t seed = 0x49495231u;
  int k;
  for (k = 0; k < 48; ++k) {
    RUNDA_FilterIIR1Params_FLT p;
    p.b0 = stateful_dyadic(&seed);
    p.b1 = stateful_dyadic(&seed);
    p.a1 = stateful_dyadic(&seed);
    p.x1 = stateful_dyadic(&seed);
    p.y1 = stateful_dyadic(&seed);
    oxvec_case("RUNDA_FilterIIR1_FLT");
    stateful_flt(RUNDA_FilterIIR1_FLT(stateful_dyadic(&seed), &p));
    oxvec_end();
  }
}
