/* The exact rounding error of a single-precision product, for the
 * error-compensated sums of the FLT controllers. A core with a fused
 * multiply-add gets it from one instruction; elsewhere the product of two
 * floats is exact in double precision. Both give the same bits, so builds
 * agree on the compensated sums. */
#ifndef TELVO_FLT_PRODUCT_ERROR_H
#define TELVO_FLT_PRODUCT_ERROR_H

#include "oxlen_types.h"

/* a x b - p exactly, where p is a x b rounded to single precision. */
static inline FLT telvo_product_error(FLT a, FLT b, FLT p) {
#if defined(__FP_FAST_FMAF)
  return __builtin_fmaf(a, b, -p);
#else
  return (FLT)((double)a * b - p);
#endif
}

/* ((p1 + p2) + (r1 + r2)): the sum of two products with their rounding errors
 * added back, in this order. */
static inline FLT telvo_compensated_dot2(FLT a1, FLT b1, FLT a2, FLT b2) {
  FLT p1 = a1 * b1;
  FLT p2 = a2 * b2;
  FLT r1 = telvo_product_error(a1, b1, p1);
  FLT r2 = telvo_product_error(a2, b2, p2);
  return (p1 + p2) + (r1 + r2);
}

#endif
