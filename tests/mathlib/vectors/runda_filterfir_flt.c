/* Vectors of the float FIR on exact dyadic operands: the SIMD builds' lane
 * order and the fused products of others give the same exact sums. */
#include "runda_filterfir.h"
#include "stateful_vectors.h"

void oxvec_group_runda_filterfir_flt(void) {
  static const uint32_t tap_counts[] = {1, 3, 4, 8, 9};
  uint32_t seed = 0x46495246u;
  unsigned i;
  for (i = 0; i < sizeof tap_counts / sizeof tap_counts[0]; ++i) {
    FLT coefs[9], history[9];
    RUNDA_FilterFIRParams_FLT p;
    RUNDA_FilterFIRState_FLT s;
    uint32_t k;
    for (k = 0; k < tap_counts[i]; ++k) coefs[k] = stateful_dyadic(&seed);
    p.order = tap_counts[i] - 1u;
    p.coefs = coefs;
    RUNDA_FilterFIRInit_FLT(&p, &s, history);
    for (k = 0; k < 12; ++k) {
      oxvec_case("RUNDA_FilterFIR_FLT");
      oxvec_in32((int32_t)tap_counts[i]);
      stateful_flt(RUNDA_FilterFIR_FLT(stateful_dyadic(&seed), &p, &s));
      oxvec_out32(s.index);
      oxvec_end();
    }
  }
}
