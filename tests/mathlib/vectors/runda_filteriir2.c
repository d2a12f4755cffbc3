/* Vectors of the biquad: sweeps over coefficients and states. */
#include "runda_filteriir2.h"
#include "stateful_vectors.h"

/* Steps the F32 and then the F16 biquad through 8192 cases each. Every case draws fresh
   coefficients, state and input, so none depends on the state an earlier one left. One pick per
   statement fixes the order of draws, and reordering them changes the vectors. */
void oxvec_group_runda_filteriir2(void) {
  uint32_t k;
  oxvec_sweep_begin("RUNDA_FilterIIR2_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    RUNDA_FilterIIR2Params_F32 p;
    F32 x = oxvec_pick32();
    p.b0 = oxvec_pick32();
    p.b1 = oxvec_pick32();
    p.b2 = oxvec_pick32();
    p.a1 = oxvec_pick32();
    p.a2 = oxvec_pick32();
    p.x1 = oxvec_pick32();
    p.x2 = oxvec_pick32();
    p.y1 = oxvec_pick32();
    p.y2 = oxvec_pick32();
    oxvec_case("RUNDA_FilterIIR2_F32");
    oxvec_in32(p.b0);
    oxvec_in32(p.b2);
    oxvec_in32(p.a2);
    oxvec_in32(p.y2);
    oxvec_in32(x);
    oxvec_out32(RUNDA_FilterIIR2_F32(x, &p));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("RUNDA_FilterIIR2_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    RUNDA_FilterIIR2Params_F16 p;
    F16 x = oxvec_pick16();
    p.b0 = oxvec_pick16();
    p.b1 = oxvec_pick16();
    p.b2 = oxvec_pick16();
    p.a1 = oxvec_pick16();
    p.a2 = oxvec_pick16();
    p.x1 = oxvec_pick16();
    p.x2 = oxvec_pick16();
    /* The output history is 32 bits wide even in the F16 filter. */
    p.y1 = oxvec_pick32();
    p.y2 = oxvec_pick32();
    oxvec_case("RUNDA_FilterIIR2_F16");
    oxvec_in16(p.b0);
    oxvec_in16(p.a2);
    oxvec_in32(p.y2);
    oxvec_in16(x);
    oxvec_out16(RUNDA_FilterIIR2_F16(x, &p));
    /* Printed after the call: the 16-bit result alone could hide a difference in the wider state. */
    oxvec_out32(p.y1);
    oxvec_end();
  }
  oxvec_sweep_end();
}
