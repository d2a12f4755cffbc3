/* Vectors of the hysteresis switch over random thresholds, in either order. */
#include "telvo_hyst.h"
#include "stateful_vectors.h"

/* Feeds the F32 and F16 switches random inputs, thresholds and starting states, one call per case.
   Each struct is filled afresh, so no state passes from one case to the next, and the order of the
   picks fixes the vectors. */
void oxvec_group_telvo_hyst(void) {
  uint32_t k;
  oxvec_sweep_begin("TELVO_Hyst_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_HystParams_F32 h;
    F32 x = oxvec_pick32();
    h.upperThreshold = oxvec_pick32();
    h.lowerThreshold = oxvec_pick32();
    /* The two output values are left off the line; they follow from the order of the picks. */
    h.highValue = oxvec_pick32();
    h.lowValue = oxvec_pick32();
    h.state = oxvec_pick32();
    oxvec_case("TELVO_Hyst_F32");
    oxvec_in32(x);
    oxvec_in32(h.upperThreshold);
    oxvec_in32(h.lowerThreshold);
    oxvec_in32(h.state);
    /* The state is printed before the call because the switch can change it. */
    oxvec_out32(TELVO_Hyst_F32(x, &h));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_Hyst_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_HystParams_F16 h;
    F16 x = oxvec_pick16();
    h.upperThreshold = oxvec_pick16();
    h.lowerThreshold = oxvec_pick16();
    h.highValue = oxvec_pick16();
    h.lowValue = oxvec_pick16();
    h.state = oxvec_pick16();
    oxvec_case("TELVO_Hyst_F16");
    oxvec_in16(x);
    oxvec_in16(h.upperThreshold);
    oxvec_in16(h.lowerThreshold);
    oxvec_in16(h.state);
    oxvec_out16(TELVO_Hyst_F16(x, &h));
    oxvec_end();
  }
  oxvec_sweep_end();
}
