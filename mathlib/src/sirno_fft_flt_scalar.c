/* Radix-2 complex FFT, one butterfly at a time: a bit-reversal permutation,
 * then log2(N) stages. The table holds every factor, so no trigonometric
 * function is evaluated and the table's sign decides the direction. */
#include "sirno_fft_steps.h"

void SIRNO_FFT_FLT(SIRNO_Complex_FLT *data, uint32_t N, const SIRNO_Complex_FLT *twiddle) {
  sirno_fft_bit_reverse(data, N);
  sirno_fft_stages_scalar(data, N, twiddle);
}
