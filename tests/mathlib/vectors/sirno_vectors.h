/* What the SIRNO vector groups share: float bits, a sample sequence that
 * every build draws alike, the unit roots of transforms up to 64 points
 * without libm, and the printing of values on a fixed scale.
 *
 * A transform's rounding error follows the block's largest value, not each
 * output's own size, and the builds with a fused multiply-add round
 * differently. An output is therefore printed as value + scale, scale a
 * power of two above every output of the case: the tolerance in ulps then
 * counts ulps of the scale. */
#ifndef SIRNO_VECTORS_H
#define SIRNO_VECTORS_H

#include <stdint.h>

#include "oxlen_bits.h"
#include "oxvec.h"
#include "sirno_complex.h"

static inline uint32_t sirno_vec_bits(float f) { return oxvec_bits_of_float(f); }

static inline float sirno_vec_float(uint32_t bits) { return oxvec_float_of_bits(bits); }

/* Samples in [-1, 1) with 15 fractional bits, so every build converts them
 * exactly; state is the caller's seed. */
static inline float sirno_vec_sample(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return (float)OXLEN_WrapS16(*state >> 16) / 32768.0f;
}

/* cos(2 pi j / 64) for any j, from the quarter wave in single precision. */
static inline float sirno_vec_cos64(uint32_t j) {
  static const float quarter[17] = {
      1.0f,           0x1.fd88dap-1f, 0x1.f6297cp-1f, 0x1.e9f416p-1f, 0x1.d906bcp-1f, 0x1.c38b30p-1f,
      0x1.a9b662p-1f, 0x1.8bc806p-1f, 0x1.6a09e6p-1f, 0x1.44cf32p-1f, 0x1.1c73b4p-1f, 0x1.e2b5d4p-2f,
      0x1.87de2ap-2f, 0x1.294062p-2f, 0x1.8f8b84p-3f, 0x1.917a6cp-4f, 0.0f,
  };
  j %= 64u;
  if (j <= 16u) return quarter[j];
  if (j <= 32u) return -quarter[32u - j];
  if (j <= 48u) return -quarter[j - 32u];
  return quarter[64u - j];
}

/* exp(-2 pi i m / n) for n dividing 64. */
static inline SIRNO_Complex_FLT sirno_vec_root(uint32_t m, uint32_t n) {
  uint32_t j = m * (64u / n);
  SIRNO_Complex_FLT w;
  w.re = sirno_vec_cos64(j);
  w.im = -sirno_vec_cos64(j + 48u); /* sin t = cos(t - pi/2) */
  return w;
}

/* The tables of the n-sample real FFT (n dividing 64); each holds n/4 entries. */
static inline void sirno_vec_real_fft_tables(uint32_t n, SIRNO_Complex_FLT* twiddle,
                                             SIRNO_Complex_FLT* splitA, SIRNO_Complex_FLT* splitB) {
  uint32_t k;
  for (k = 0; k < n / 4u; ++k) {
    SIRNO_Complex_FLT w = sirno_vec_root(k, n);
    twiddle[k] = sirno_vec_root(k, n / 2u);
    /* (1 -+ i w) / 2 with i w = -w.im + i w.re; a difference then a halving,
     * which no build contracts. */
    splitA[k].re = (1.0f + w.im) * 0.5f;
    splitA[k].im = -w.re * 0.5f;
    splitB[k].re = (1.0f - w.im) * 0.5f;
    splitB[k].im = w.re * 0.5f;
  }
}

/* The tolerance of an n-point transform on its scale: an ulp per stage, as
 * the fused and unfused builds part, and the rounding of the two sums with
 * the scale. */
static inline unsigned sirno_vec_transform_ulps(uint32_t n) {
  unsigned stages = 0;
  while ((1u << stages) < n) ++stages;
  return stages + 2u;
}

static inline void sirno_vec_out_on_scale(float value, float scale, unsigned ulps) {
  oxvec_out_flt(value + scale, ulps);
}

#endif
