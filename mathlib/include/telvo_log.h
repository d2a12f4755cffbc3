/* Base-10 logarithm of a float's magnitude, without division or table
 * look-up. Meant for positive normal numbers: 0 and denormals count as
 * exponent -127 (0 gives about -38.23), infinities and NaNs give finite
 * values of the same formula. */
#ifndef TELVO_LOG_H
#define TELVO_LOG_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* c0..c4 of the polynomial in the mantissa minus 1 (c4 close to 1/ln 10). */
typedef struct TELVO_Log10CoefTable_FLT {
  FLT coef[5];
} TELVO_Log10CoefTable_FLT;

typedef struct TELVO_VLog10CoefTable_FLT {
  FLT coef[5];
} TELVO_VLog10CoefTable_FLT;

extern const TELVO_Log10CoefTable_FLT flttelvoLog10Coef;
extern const TELVO_VLog10CoefTable_FLT flttelvoVLog10Coef;

FLT TELVO_Log10_FLT(FLT x, const TELVO_Log10CoefTable_FLT *table);

/* Replaces each of the count elements of data by its logarithm, bit for bit
 * the value of TELVO_Log10_FLT with the same coefficients. */
void TELVO_VLog10_FLT(FLT *data, uint32_t count, const TELVO_VLog10CoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
