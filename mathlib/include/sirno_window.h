/* Windowing of real and complex blocks, in place. */
#ifndef SIRNO_WINDOW_H
#define SIRNO_WINDOW_H

#include <stdint.h>

#include "sirno_complex.h"

#ifdef __cplusplus
extern "C" {
#endif

/* data[i] = data[i] x window[i], i = 0 .. N - 1. */
void SIRNO_WindowReal_FLT(FLT *data, uint32_t N, const FLT *window);

/* Both parts of data[i] times window[i], i = 0 .. N - 1. */
void SIRNO_WindowComplex_FLT(SIRNO_Complex_FLT *data, uint32_t N, const FLT *window);

#ifdef __cplusplus
}
#endif

#endif
