/* The steps of the radix-2 complex FFT that every build shares: the
 * bit-reversal permutation, one butterfly, and the whole transform one
 * butterfly at a time. The builds with a SIMD unit run the same butterflies
 * four at a time; each butterfly's arithmetic is the same in every form. */
#ifndef SIRNO_FFT_STEPS_H
#define SIRNO_FFT_STEPS_H

#include "sirno_fft.h"

/* Swaps each element with the one at its bit-reversed index. reversed counts
 * in bit-reversed order: adding 1 at the top bit carries downward. */
static inline void sirno_fft_bit_reverse(SIRNO_Complex_FLT *data, uint32_t N) {
  uint32_t index;
  uint32_t reversed = 0;
  for (index = 0; index < N; ++index) {
    uint32_t bit = N / 2u;
    if (reversed > index) {
      SIRNO_Complex_FLT swap = data[index];
      data[index] = data[reversed];
      data[reversed] = swap;
    }
    while (bit >= 1u && reversed >= bit) {
      reversed -= bit;
      bit /= 2u;
    }
    reversed += bit;
  }
}

/* One butterfly: a + W b and a - W b, both from the old a. */
static inline void sirno_fft_butterfly(SIRNO_Complex_FLT *a, SIRNO_Complex_FLT *b, SIRNO_Complex_FLT w) {
  SIRNO_Complex_FLT t;
  t.re = w.re * b->re - w.im * b->im;
  t.im = w.im * b->re + w.re * b->im;
  b->re = a->re - t.re;
  b->im = a->im - t.im;
  a->re = a->re + t.re;
  a->im = a->im + t.im;
}

/* The stages one butterfly at a time, on bit-reversed data. */
static inline void sirno_fft_stages_scalar(SIRNO_Complex_FLT *data, uint32_t N, const SIRNO_Complex_FLT *twiddle) {
  uint32_t half;
  uint32_t stride = N / 2u;
  for (half = 1; half < N; half *= 2u, stride /= 2u) {
    uint32_t group;
    for (group = 0; group < stride; ++group) {
      SIRNO_Complex_FLT *a = data + group * 2u * half;
      uint32_t k;
      for (k = 0; k < half; ++k) sirno_fft_butterfly(&a[k], &a[k + half], twiddle[k * stride]);
    }
  }
}

#endif
