/* Vectors of the scalar clamps, limits in either order. */
#include "telvo_limit.h"
#include "stateful_vectors.h"

/* Checks the two-sided clamp with crossed limits, then sweeps it in F32 and F16 beside the
   one-sided clamps. Each case gives all three the same input and limits, so their results can be
   compared on one line. */
void oxvec_group_telvo_limit(void) {
  uint32_t k;
  TELVO_LimitParams_F32 inverted = {5, 3};
  /* With lower limit 5 and upper limit 3, the upper one is tested first: 4 becomes 3, although it
     is also below 5, and 2 becomes 5 without being clamped again. The PID controller tests its
     lower limit first, so the two are not interchangeable when limits cross. */
  stateful_check(TELVO_Limit_F32(2, &inverted) == 5 && TELVO_Limit_F32(4, &inverted) == 3 &&
                 TELVO_Limit_F32(6, &inverted) == 3);
  oxvec_sweep_begin("TELVO_Limit_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_LimitParams_F32 p;
    TELVO_LowerLimitParams_F32 lower;
    TELVO_UpperLimitParams_F32 upper;
    F32 x = oxvec_pick32();
    p.lowerLimit = lower.lowerLimit = oxvec_pick32();
    p.upperLimit = upper.upperLimit = oxvec_pick32();
    oxvec_case("TELVO_Limit_F32");
    oxvec_in32(x);
    oxvec_in32(p.lowerLimit);
    oxvec_in32(p.upperLimit);
    oxvec_out32(TELVO_Limit_F32(x, &p));
    oxvec_out32(TELVO_LowerLimit_F32(x, &lower));
    oxvec_out32(TELVO_UpperLimit_F32(x, &upper));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("TELVO_Limit_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    TELVO_LimitParams_F16 p;
    TELVO_LowerLimitParams_F16 lower;
    TELVO_UpperLimitParams_F16 upper;
    F16 x = oxvec_pick16();
    p.lowerLimit = lower.lowerLimit = oxvec_pick16();
    p.upperLimit = upper.upperLimit = oxvec_pick16();
    oxvec_case("TELVO_Limit_F16");
    oxvec_in16(x);
    oxvec_in16(p.lowerLimit);
    oxvec_in16(p.upperLimit);
    oxvec_out16(TELVO_Limit_F16(x, &p));
    oxvec_out16(TELVO_LowerLimit_F16(x, &lower));
    oxvec_out16(TELVO_UpperLimit_F16(x, &upper));
    oxvec_end();
  }
  oxvec_sweep_end();
}
