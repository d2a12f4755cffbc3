/* Matrix-vector product y = alpha A x + beta y. */
#ifndef SIRNO_SGEMV_H
#define SIRNO_SGEMV_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A is M x N, stored column by column: element (i, j) at A[i + j x M].
 * M = 0 does nothing; N = 0 scales y by beta. */
void SIRNO_SGEMV_FLT(uint32_t M, uint32_t N, FLT alpha, const FLT *A, const FLT *x, FLT beta, FLT *y);

#ifdef __cplusplus
}
#endif

#endif
