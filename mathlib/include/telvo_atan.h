/* Arc tangent of a ratio. Fixed-point results are angles normalised to pi
 * (0x20000000 / 0x2000 is pi/4); FLT results are radians. */
#ifndef TELVO_ATAN_H
#define TELVO_ATAN_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One quadratic per interval [i/8, (i+1)/8) of the magnitude: row i is
 * (c0, c1, c2), c2 the arc tangent at the interval's middle. */
typedef struct TELVO_AtanCoefTable_F32 {
  F32 coef[8][3];
} TELVO_AtanCoefTable_F32;

typedef struct TELVO_AtanCoefTable_F16 {
  F16 coef[8][3];
} TELVO_AtanCoefTable_F16;

/* Rational approximation t (c2 + z (c0 + z c1)) / (c5 + z (c4 + z (c3 + z))), z = t^2. */
typedef struct TELVO_AtanCoefTable_FLT {
  FLT coef[6];
} TELVO_AtanCoefTable_FLT;

extern const TELVO_AtanCoefTable_F32 f32telvoAtanCoef;
extern const TELVO_AtanCoefTable_F16 f16telvoAtanCoef;
extern const TELVO_AtanCoefTable_FLT flttelvoAtanCoef;

/* The result never has the opposite sign of x; 0 itself gives 13546 (F32)
 * and -1 (F16), the negated values of the polynomial at the start of its
 * first interval. */
F32 TELVO_Atan_F32(F32 x, const TELVO_AtanCoefTable_F32 *table);
F16 TELVO_Atan_F16(F16 x, const TELVO_AtanCoefTable_F16 *table);
FLT TELVO_Atan_FLT(FLT x, const TELVO_AtanCoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
