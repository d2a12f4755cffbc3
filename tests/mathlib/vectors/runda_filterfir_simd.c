/* Vectors of the F32 FIR of the builds with a SIMD unit, at multiples of
 * four taps, where the products are rounded half up. */
#include "runda_filterfir.h"
#include "stateful_vectors.h"

enum { MAX_TAPS = 32, CALLS = 40 };

static void half_lsb(void) {
  F32 coefs[4] = {0x40000000, 0x40000000, 0x40000000, 0x40000000}, history[4];
  RUNDA_FilterFIRParams_F32 p = {3, coefs};
  RUNDA_FilterFIRState_F32 s;
  RUNDA_FilterFIRInit_F32(&p, &s, history);
  oxvec_case("RUNDA_FilterFIR_F32 half LSB");
  oxvec_out32(RUNDA_FilterFIR_F32(1, &p, &s));
  stateful_check(history[0] == 1 && s.index == 3);
  oxvec_end();
}

void oxvec_group_runda_filterfir_simd(void) {
  uint32_t taps, k;
  half_lsb();
  oxvec_sweep_begin("RUNDA_FilterFIR_F32 rounded", 8 * CALLS);
  for (taps = 4; taps <= MAX_TAPS; taps += 4) {
    F32 coefs[MAX_TAPS], history[MAX_TAPS];
    RUNDA_FilterFIRParams_F32 p;
    RUNDA_FilterFIRState_F32 s;
    for (k = 0; k < taps; ++k) coefs[k] = oxvec_pick32();
    p.order = taps - 1u;
    p.coefs = coefs;
    RUNDA_FilterFIRInit_F32(&p, &s, history);
    for (k = 0; k < CALLS; ++k) {
      F32 x = oxvec_pick32();
      oxvec_case("RUNDA_FilterFIR_F32");
      oxvec_in32((int32_t)taps);
      oxvec_in32(x);
      oxvec_out32(RUNDA_FilterFIR_F32(x, &p, &s));
      oxvec_end();
    }
  }
  oxvec_sweep_end();
}
