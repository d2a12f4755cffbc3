/* Real FFT: the N samples as N/2 complex values x[2n] + i x[2n+1], their
 * N/2-point FFT Z, then the split step that separates the spectra of the even
 * and the odd samples: X[k] = Z[k] A[k] + conj(Z[N/2 - k]) B[k]. */
#include "sirno_fftr2c.h"

#include "sirno_fft.h"

/* Bins k and N/2 - k from a = Z[k] and b = Z[N/2 - k], both read first. The
 * groupings are those that the builds contract alike. */
static void split_pair(SIRNO_Complex_FLT *low, SIRNO_Complex_FLT *high, SIRNO_Complex_FLT A, SIRNO_Complex_FLT B) {
  SIRNO_Complex_FLT a = *low;
  SIRNO_Complex_FLT b = *high;
  low->re = (a.re * A.re + b.re * B.re) + (b.im * B.im - a.im * A.im);
  low->im = (a.re * A.im + a.im * A.re) + (b.re * B.im - b.im * B.re);
  high->re = (b.re * A.re + b.im * A.im) + (a.re * B.re - a.im * B.im);
  high->im = b.im * A.re - ((b.re * A.im + a.re * B.im) + a.im * B.re);
}

void SIRNO_FFTr2c_FLT(FLT *data, uint32_t N, const SIRNO_Complex_FLT *twiddle, const SIRNO_Complex_FLT *splitA,
                      const SIRNO_Complex_FLT *splitB) {
  SIRNO_Complex_FLT *z = (SIRNO_Complex_FLT *)data;
  uint32_t half = N / 2u;
  uint32_t quarter = N / 4u;
  uint32_t k;
  if (half == 0) return;
  SIRNO_FFT_FLT(z, half, twiddle);
  /* Bin 0 is the sum of all samples; bin N/2, Z[0].re - Z[0].im, has no place. */
  z[0].re = z[0].re + z[0].im;
  z[0].im = 0.0f;
  for (k = 1; k < quarter; ++k) split_pair(&z[k], &z[half - k], splitA[k], splitB[k]);
  /* Bin N/4 pairs with itself: X[N/4] = conj(Z[N/4]). */
  z[quarter].im = -z[quarter].im;
}
