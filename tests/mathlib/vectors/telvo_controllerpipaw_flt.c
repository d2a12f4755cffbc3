/* Vectors of the float parallel PI controller with anti-windup on exact
 * dyadic operands, limits in either order. */
#include "stateful_vectors.h"
#include "telvo_controllerpipaw.h"

void oxvec_group_telvo_controllerpipaw_flt(void) {
  uint32_t seed = 0x50494157u;
  int k;
  for (k = 0; k < 96; ++k) {
    TELVO_ControllerPIpAWParams_FLT c;
    float e;
    c.kp = stateful_dyadic(&seed);
    c.ki = stateful_dyadic(&seed);
    c.lowerLimit = stateful_dyadic(&seed);
    c.upperLimit = stateful_dyadic(&seed);
    c.integral = stateful_dyadic(&seed);
    c.prevError = stateful_dyadic(&seed);
    c.limitFlag = 7;
    e = stateful_dyadic(&seed);
    oxvec_case("TELVO_ControllerPIpAW_FLT");
    stateful_flt(TELVO_ControllerPIpAW_FLT(e, &c));
    stateful_flt(c.integral);
    oxvec_out16(c.limitFlag);
    oxvec_end();
  }
}
