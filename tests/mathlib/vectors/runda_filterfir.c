/* Vectors of the FIR filter that every build shares: F16 at every tap
 * count, F32 where the tap count is not a multiple of four (the SIMD builds
 * round the products of the others: runda_filterfir_simd.c). */
#include "runda_filterfir.h"
#include "stateful_vectors.h"

enum { MAX_TAPS = 24, CALLS = 40 };

static void run_f32(uint32_t taps) {
  F32 coefs[MAX_TAPS], history[MAX_TAPS];
  RUNDA_FilterFIRParams_F32 p;
  RUNDA_FilterFIRState_F32 s;
  uint32_t k;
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
    oxvec_out32(s.index);
    oxvec_end();
  }
}

static void run_f16(uint16_t taps) {
  F16 coefs[MAX_TAPS], history[MAX_TAPS];
  RUNDA_FilterFIRParams_F16 p;
  RUNDA_FilterFIRState_F16 s;
  uint32_t k;
  for (k = 0; k < taps; ++k) coefs[k] = oxvec_pick16();
  p.order = (uint16_t)(taps - 1u);
  p.coefs = coefs;
  RUNDA_FilterFIRInit_F16(&p, &s, history);
  for (k = 0; k < CALLS; ++k) {
    F16 x = oxvec_pick16();
    oxvec_case("RUNDA_FilterFIR_F16");
    oxvec_in16(taps);
    oxvec_in16(x);
    oxvec_out16(RUNDA_FilterFIR_F16(x, &p, &s));
    oxvec_out16(s.index);
    oxvec_end();
  }
}

void oxvec_group_runda_filterfir(void) {
  static const uint32_t taps32[] = {1, 2, 3, 5, 7, 13, 23};
  uint16_t taps;
  unsigned i;
  oxvec_sweep_begin("RUNDA_FilterFIR_F32", 7 * CALLS);
  for (i = 0; i < sizeof taps32 / sizeof taps32[0]; ++i) run_f32(taps32[i]);
  oxvec_sweep_end();
  oxvec_sweep_begin("RUNDA_FilterFIR_F16", 24 * CALLS);
  for (taps = 1; taps <= MAX_TAPS; ++taps) run_f16(taps);
  oxvec_sweep_end();
}
