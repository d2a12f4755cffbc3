/* Vectors of the float parallel PI controller on exact dyadic operands. */
#include "stateful_vectors.h"
#include "telvo_controllerpip.h"

/* Runs the float controller on single steps from freshly drawn gains and state, recording the
   output and the new integral; all operands share one seed, so their order of assignment fixes the
   vectors. */
void oxvec_group_telvo_controllerpip_flt(void) {
  uint32_t seed = 0x50497046u;
  int k;
  for (k = 0; k < 64; ++k) {
    TELVO_ControllerPIpParams_FLT c;
    float e;
    c.kp = stateful_dyadic(&seed);
    c.ki = stateful_dyadic(&seed);
    c.integral = stateful_dyadic(&seed);
    c.prevError = stateful_dyadic(&seed);
    e = stateful_dyadic(&seed);
    oxvec_case("TELVO_ControllerPIp_FLT");
    stateful_flt(TELVO_ControllerPIp_FLT(e, &c));
    stateful_flt(c.integral);
    oxvec_end();
  }
}
