/* Vectors of the complex FFT: forward transforms of 1 to 32 points and one
 * inverse, every bin on the scale 2N (above N x the largest |sample| x sqrt 2). */
#include "sirno_fft.h"
#include "sirno_vectors.h"

enum { MAX_POINTS = 32 };

static void transform_case(uint32_t n, int inverse) {
  SIRNO_Complex_FLT data[MAX_POINTS], twiddle[MAX_POINTS / 2] = {{0.0f, 0.0f}};
  uint32_t state = 0x5f0u + n + (inverse ? 0x100u : 0u);
  uint32_t k;
  for (k = 0; k < n; ++k) {
    data[k].re = sirno_vec_sample(&state);
    data[k].im = sirno_vec_sample(&state);
  }
  for (k = 0; k < n / 2u; ++k) {
    twiddle[k] = sirno_vec_root(k, n);
    if (inverse) twiddle[k].im = -twiddle[k].im;
  }
  SIRNO_FFT_FLT(data, n, twiddle);
  for (k = 0; k < n; ++k) {
    oxvec_case(inverse ? "SIRNO_FFT_FLT_inverse" : "SIRNO_FFT_FLT");
    oxvec_in32((int32_t)n);
    oxvec_in32((int32_t)k);
    sirno_vec_out_on_scale(data[k].re, 2.0f * (float)n, sirno_vec_transform_ulps(n));
    sirno_vec_out_on_scale(data[k].im, 2.0f * (float)n, sirno_vec_transform_ulps(n));
    oxvec_end();
  }
}

void oxvec_group_sirno_fft_flt(void) {
  uint32_t n;
  for (n = 1; n <= MAX_POINTS; n *= 2u) transform_case(n, 0);
  transform_case(16, 1);
}
