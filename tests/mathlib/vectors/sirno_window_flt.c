/* Vectors of the windows: one rounded product per value, so every build
 * gives the same bits; the value past N stays. */
#include "sirno_vectors.h"
#include "sirno_window.h"

enum { VALUES = 5, USED = 4 };

void oxvec_group_sirno_window_flt(void) {
  FLT real[VALUES], window[VALUES];
  SIRNO_Complex_FLT complex[VALUES];
  uint32_t state = 0x3d0u, i;
  for (i = 0; i < VALUES; ++i) {
    real[i] = sirno_vec_sample(&state) * 3.0f;
    complex[i].re = sirno_vec_sample(&state) * 0.1f;
    complex[i].im = sirno_vec_sample(&state) * 7.0f;
    window[i] = sirno_vec_sample(&state);
  }
  SIRNO_WindowReal_FLT(real, USED, window);
  SIRNO_WindowComplex_FLT(complex, USED, window);
  for (i = 0; i < VALUES; ++i) {
    oxvec_case("SIRNO_Window_FLT");
    oxvec_in32((int32_t)i);
    oxvec_out32(OXLEN_WrapS32(sirno_vec_bits(real[i])));
    oxvec_out32(OXLEN_WrapS32(sirno_vec_bits(complex[i].re)));
    oxvec_out32(OXLEN_WrapS32(sirno_vec_bits(complex[i].im)));
    oxvec_end();
  }
}
