/* Dot product of two real blocks. */
#ifndef SIRNO_DOTPRODREAL_H
#define SIRNO_DOTPRODREAL_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The sum of a[i] x b[i] for i = 0 .. N - 1, accumulated in order; 0 for N = 0. */
FLT SIRNO_DotProdReal_FLT(const FLT *a, const FLT *b, uint32_t N);

#ifdef __cplusplus
}
#endif

#endif
