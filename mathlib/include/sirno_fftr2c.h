/* FFT of a real block, computed in place through the complex FFT of half
 * the length. */
#ifndef SIRNO_FFTR2C_H
#define SIRNO_FFTR2C_H

#include <stdint.h>

#include "sirno_complex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the N real samples of data (N a power of two, at least 4) with the
 * bins X[0] .. X[N/2 - 1] of their DFT as N/2 elements; bin 0 is real and bin
 * N/2 is dropped. twiddle holds the N/4 factors of the N/2-point FFT,
 * exp(-2 pi i m / (N/2)); splitA[k] = (1 - i exp(-2 pi i k / N)) / 2 and
 * splitB[k] = (1 + i exp(-2 pi i k / N)) / 2 are read for k = 1 .. N/4 - 1.
 * A block of fewer than 2 samples, which holds no element, is left alone. */
void SIRNO_FFTr2c_FLT(FLT *data, uint32_t N, const SIRNO_Complex_FLT *twiddle, const SIRNO_Complex_FLT *splitA,
                      const SIRNO_Complex_FLT *splitB);

#ifdef __cplusplus
}
#endif

#endif
