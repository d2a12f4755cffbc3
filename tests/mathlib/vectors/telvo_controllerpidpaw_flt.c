/* Vectors of the float PID controller with anti-windup on exact dyadic
 * operands, limits in either order. */
#include "stateful_vectors.h"
#include "telvo_controllerpidpaw.h"

/* Runs the float controller once per case on freshly drawn gains, limits and state, and records
   the output with the updated state. The operands are drawn through one seed, so the order of the
   assignments is part of the vectors. */
void oxvec_group_telvo_controllerpidpaw_flt(void) {
  uint32_t seed = 0x50494446u;
  int k;
  for (k = 0; k < 96; ++k) {
    TELVO_ControllerPIDpAWParams_FLT c;
    float e;
    c.kp = stateful_dyadic(&seed);
    c.ki = stateful_dyadic(&seed);
    c.kd = stateful_dyadic(&seed);
    c.derivFilter = stateful_dyadic(&seed);
    c.lowerLimit = stateful_dyadic(&seed);
    c.upperLimit = stateful_dyadic(&seed);
    c.integral = stateful_dyadic(&seed);
    c.derivative = stateful_dyadic(&seed);
    c.prevError = stateful_dyadic(&seed);
    /* A preset of 7 makes it visible in the output if a call leaves the flag unwritten. */
    c.limitFlag = 7;
    e = stateful_dyadic(&seed);
    oxvec_case("TELVO_ControllerPIDpAW_FLT");
    stateful_flt(TELVO_ControllerPIDpAW_FLT(e, &c));
    stateful_flt(c.integral);
    stateful_flt(c.derivative);
    oxvec_out16(c.limitFlag);
    oxvec_end();
  }
}
