/* The sector of F32 and FLT from u = A + B, v = B - A and beta; u = 0 and
 * v = 0 count as non-negative, beta = 0 as below the alpha axis. */
#ifndef VOSKA_SVMSTD_SECTOR_H
#define VOSKA_SVMSTD_SECTOR_H

#include <stdint.h>

static inline uint16_t voska_svm_sector(int uNonNegative, int vNonNegative, int betaPositive) {
  if (uNonNegative) return vNonNegative ? 2u : betaPositive ? 1u : 6u;
  return vNonNegative ? (betaPositive ? 3u : 4u) : 5u;
}

#endif
