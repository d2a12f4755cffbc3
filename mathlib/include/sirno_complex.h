/* The complex element of the signal-processing functions: real part first,
 * so a block of n elements is 2n floats, and a real block of 2n floats can be
 * read as n elements. */
#ifndef SIRNO_COMPLEX_H
#define SIRNO_COMPLEX_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SIRNO_Complex_FLT {
  FLT re;
  FLT im;
} SIRNO_Complex_FLT;

/* The real FFT reads its float block as elements; no padding may come between. */
typedef char SIRNO_ComplexLayoutCheck[sizeof(SIRNO_Complex_FLT) == 2 * sizeof(FLT) ? 1 : -1];

#ifdef __cplusplus
}
#endif

#endif
