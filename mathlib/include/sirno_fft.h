/* In-place radix-2 complex FFT, decimation in time, unscaled. */
#ifndef SIRNO_FFT_H
#define SIRNO_FFT_H

#include <stdint.h>

#include "sirno_complex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Transforms the N elements of data in place, N a power of two; N = 0 or 1
 * leaves them unchanged. twiddle holds N/2 factors: twiddle[m] =
 * exp(-2 pi i m / N) gives the forward transform, its conjugate the unscaled
 * inverse. */
void SIRNO_FFT_FLT(SIRNO_Complex_FLT *data, uint32_t N, const SIRNO_Complex_FLT *twiddle);

#ifdef __cplusplus
}
#endif

#endif
