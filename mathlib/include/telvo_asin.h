/* Arc sine of x in [-1, 1]. Fixed-point results are angles normalised to pi
 * (0x40000000 / 0x4000 is pi/2); FLT results are radians. Near |x| = 1 the
 * fixed-point forms take TELVO_Sqrt, so their low bits follow the build's
 * square-root form. */
#ifndef TELVO_ASIN_H
#define TELVO_ASIN_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows of c0..c4: row 0 a polynomial in |x| (|x| up to 0.5), rows 1 and 2 in
 * sqrt(1 - |x|) (row 2 from |x| of about 0.997). */
typedef struct TELVO_AsinCoefTable_F32 {
  F32 coef[3][5];
} TELVO_AsinCoefTable_F32;

typedef struct TELVO_AsinCoefTable_F16 {
  F16 coef[2][5];
} TELVO_AsinCoefTable_F16;

/* c0..c3 a polynomial in |x| times sqrt(1 - |x|); c4..c6 an odd polynomial
 * for small |x|. */
typedef struct TELVO_AsinCoefTable_FLT {
  FLT coef[7];
} TELVO_AsinCoefTable_FLT;

extern const TELVO_AsinCoefTable_F32 f32telvoAsinCoef;
extern const TELVO_AsinCoefTable_F16 f16telvoAsinCoef;
extern const TELVO_AsinCoefTable_FLT flttelvoAsinCoef;

F32 TELVO_Asin_F32(F32 x, const TELVO_AsinCoefTable_F32 *table);
F16 TELVO_Asin_F16(F16 x, const TELVO_AsinCoefTable_F16 *table);
/* |x| > 1 gives a NaN. */
FLT TELVO_Asin_FLT(FLT x, const TELVO_AsinCoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
