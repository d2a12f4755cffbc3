/* Vectors of the real FFT: 4 to 64 samples, every bin on the scale N (above
 * N x the largest |sample|). */
#include "sirno_fftr2c.h"
#include "sirno_vectors.h"

enum { MAX_SAMPLES = 64 };

void oxvec_group_sirno_fftr2c_flt(void) {
  uint32_t n;
  for (n = 4; n <= MAX_SAMPLES; n *= 2u) {
    FLT data[MAX_SAMPLES];
    SIRNO_Complex_FLT twiddle[MAX_SAMPLES / 4], splitA[MAX_SAMPLES / 4], splitB[MAX_SAMPLES / 4];
    uint32_t state = 0x2c0u + n;
    uint32_t k;
    for (k = 0; k < n; ++k) data[k] = sirno_vec_sample(&state);
    sirno_vec_real_fft_tables(n, twiddle, splitA, splitB);
    SIRNO_FFTr2c_FLT(data, n, twiddle, splitA, splitB);
    for (k = 0; k < n / 2u; ++k) {
      oxvec_case("SIRNO_FFTr2c_FLT");
      oxvec_in32((int32_t)n);
      oxvec_in32((int32_t)k);
      sirno_vec_out_on_scale(data[2u * k], (float)n, sirno_vec_transform_ulps(n));
      sirno_vec_out_on_scale(data[2u * k + 1u], (float)n, sirno_vec_transform_ulps(n));
      oxvec_end();
    }
  }
}
