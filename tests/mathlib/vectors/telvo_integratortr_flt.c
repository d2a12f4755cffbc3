/* Vectors of the float trapezoidal integrator on exact dyadic operands. */
#include "stateful_vectors.h"
#include "telvo_integratortr.h"

void oxvec_group_telvo_integratortr_flt(void) {
  uint32_t seed = 0x494E5447u;
  int k;
  for (k = 0; k < 48; ++k) {
    TELVO_IntegratorTRParams_FLT p;
    float x;
    p.acc = stateful_dyadic(&seed);
    p.prevInput = stateful_dyadic(&seed);
    p.gain = stateful_dyadic(&seed);
    x = stateful_dyadic(&seed);
    oxvec_case("TELVO_IntegratorTR_FLT");
    stateful_flt(TELVO_IntegratorTR_FLT(x, &p));
    oxvec_end();
  }
}
