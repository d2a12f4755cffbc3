/* Vectors of the float biquad on exact dyadic operands. */
#include "runda_filteriir2.h"
#include "stateful_vectors.h"

/* Runs the float biquad on 48 independent cases of ten draws k/32 each, so five products sum to at
   most 5120/1024, which a float holds exactly. */
void oxvec_group_runda_filteriir2_flt(void) {
  /* Must not be zero: xorshift would stay at 0 and every draw would be -1. */
  uint32_t seed = 0x49495232u;
  int k;
  for (k = 0; k < 48; ++k) {
    RUNDA_FilterIIR2Params_FLT p;
    p.b0 = stateful_dyadic(&seed);
    p.b1 = stateful_dyadic(&seed);
    p.b2 = stateful_dyadic(&seed);
    p.a1 = stateful_dyadic(&seed);
    p.a2 = stateful_dyadic(&seed);
    p.x1 = stateful_dyadic(&seed);
    p.x2 = stateful_dyadic(&seed);
    p.y1 = stateful_dyadic(&seed);
    p.y2 = stateful_dyadic(&seed);
    oxvec_case("RUNDA_FilterIIR2_FLT");
    stateful_flt(RUNDA_FilterIIR2_FLT(stateful_dyadic(&seed), &p));
    oxvec_end();
  }
}
