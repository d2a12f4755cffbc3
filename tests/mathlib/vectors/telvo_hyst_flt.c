/* Vectors of the float hysteresis switch: the documented sequence. */
#include "stateful_vectors.h"
#include "telvo_hyst.h"

/* Steps one float switch through a fixed input sequence and checks the state after each call, so
   the cases depend on their order. */
void oxvec_group_telvo_hyst_flt(void) {
  static const float inputs[] = {0.0f, 10.0f, 5.0f, -10.0f, 0.0f, 11.0f};
  static const float outputs[] = {7.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
  /* The state starts at 7, which is neither output value, so the first input, 0, shows it being
     held. Inputs 10 and -10 switch exactly on the thresholds, and 5 keeps the 1. */
  TELVO_HystParams_FLT h = {10.0f, -10.0f, 1.0f, -1.0f, 7.0f};
  unsigned k;
  for (k = 0; k < sizeof inputs / sizeof inputs[0]; ++k) {
    oxvec_case("TELVO_Hyst_FLT");
    stateful_flt(TELVO_Hyst_FLT(inputs[k], &h));
    stateful_check(h.state == outputs[k]);
    oxvec_end();
  }
}
