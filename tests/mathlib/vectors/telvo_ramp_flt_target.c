/* Vectors of the target cores' float ramp (the host build has it too): the
 * steps through zero. */
#include "stateful_vectors.h"
#include "telvo_ramp.h"

void oxvec_group_telvo_ramp_flt_target(void) {
  static const float outputs[] = {60.0f, 20.0f, 0.0f, -30.0f, -50.0f};
  TELVO_RampParams_FLT r = {100.0f, 30.0f, 40.0f};
  uint32_t seed = 0x52414D50u;
  unsigned k;
  for (k = 0; k < sizeof outputs / sizeof outputs[0]; ++k) {
    oxvec_case("TELVO_Ramp_FLT sequence");
    stateful_flt(TELVO_Ramp_FLT(-50.0f, &r));
    stateful_check(r.state == outputs[k]);
    oxvec_end();
  }
  for (k = 0; k < 96; ++k) {
    float target;
    r.state = stateful_dyadic(&seed);
    r.rampUp = stateful_dyadic(&seed);
    r.rampDown = stateful_dyadic(&seed);
    target = stateful_dyadic(&seed);
    oxvec_case("TELVO_Ramp_FLT");
    stateful_flt(TELVO_Ramp_FLT(target, &r));
    oxvec_end();
  }
}
