/* Vectors of the float recurrent PI controller with anti-windup, limits in
 * either order. */
#include "stateful_vectors.h"
#include "telvo_controllerpiraw.h"

void oxvec_group_telvo_controllerpiraw_flt(void) {
  uint32_t seed = 0x50495241u;
  int k;
  for (k = 0; k < 96; ++k) {
    TELVO_ControllerPIrAWParams_FLT c;
    float e;
    c.cc1 = stateful_dyadic(&seed);
    c.cc2 = stateful_dyadic(&seed);
    c.acc = stateful_dyadic(&seed);
    c.prevError = stateful_dyadic(&seed);
    c.upperLimit = stateful_dyadic(&seed);
    c.lowerLimit = stateful_dyadic(&seed);
    e = stateful_dyadic(&seed);
    oxvec_case("TELVO_ControllerPIrAW_FLT");
    stateful_flt(TELVO_ControllerPIrAW_FLT(e, &c));
    oxvec_end();
  }
}
