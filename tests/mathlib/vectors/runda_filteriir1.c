/* Vectors of the first-order IIR filter: unit gain, and sweeps over
 * coefficients and states. */
#include "runda_filteriir1.h"
#include "stateful_vectors.h"

/* Checks two unit-gain results exactly, then sweeps single filter steps whose coefficients and
   state are all drawn anew, so no case depends on the one before. The operands are recorded before
   the filter call, because the call updates the state they are read from. */
void oxvec_group_runda_filteriir1(void) {
  RUNDA_FilterIIR1Params_F32 unit32 = {0x10000000, 0, 0, 0, 0};
  RUNDA_FilterIIR1Params_F16 unit16 = {0x1000, 0, 0, 0, 0};
  uint32_t k;
  /* The low three bits are dropped, not rounded: x * 2^28 >> 31 is 0x02468ACE, and shifted left by
     3 that is 0x12345670. */
  stateful_check(RUNDA_FilterIIR1_F32(0x12345677, &unit32) == 0x12345670);
  /* The && makes sure y1 is read after the call; it holds the output times 65536. */
  stateful_check(RUNDA_FilterIIR1_F16(INT16_MIN, &unit16) == INT16_MIN && unit16.y1 == INT32_MIN);
  oxvec_sweep_begin("RUNDA_FilterIIR1_F32", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    RUNDA_FilterIIR1Params_F32 p;
    F32 x = oxvec_pick32();
    p.b0 = oxvec_pick32();
    p.b1 = oxvec_pick32();
    p.a1 = oxvec_pick32();
    p.x1 = oxvec_pick32();
    p.y1 = oxvec_pick32();
    oxvec_case("RUNDA_FilterIIR1_F32");
    oxvec_in32(p.b0);
    oxvec_in32(p.b1);
    oxvec_in32(p.a1);
    oxvec_in32(p.x1);
    oxvec_in32(p.y1);
    oxvec_in32(x);
    oxvec_out32(RUNDA_FilterIIR1_F32(x, &p));
    oxvec_end();
  }
  oxvec_sweep_end();
  oxvec_sweep_begin("RUNDA_FilterIIR1_F16", STATEFUL_SWEEP);
  for (k = 0; k < STATEFUL_SWEEP; ++k) {
    RUNDA_FilterIIR1Params_F16 p;
    F16 x = oxvec_pick16();
    p.b0 = oxvec_pick16();
    p.b1 = oxvec_pick16();
    p.a1 = oxvec_pick16();
    p.x1 = oxvec_pick16();
    p.y1 = oxvec_pick32();
    oxvec_case("RUNDA_FilterIIR1_F16");
    oxvec_in16(p.b0);
    oxvec_in16(p.b1);
    oxvec_in16(p.a1);
    oxvec_in16(p.x1);
    oxvec_in32(p.y1);
    oxvec_in16(x);
    oxvec_out16(RUNDA_FilterIIR1_F16(x, &p));
    /* Read after the call, the new y1 shows the bits below the 16-bit output. */
    oxvec_out32(p.y1);
    oxvec_end();
  }
  oxvec_sweep_end();
}
