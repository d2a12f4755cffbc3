/* Tangent of an angle. The fixed-point forms fold the angle modulo pi and
 * saturate beyond +-pi/4, where the tangent leaves [-1, 1). */
#ifndef TELVO_TAN_H
#define TELVO_TAN_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One cubic per interval of width pi/32 over [0, pi/4]: row i is
 * (c0, c1, c2, c3), c3 the tangent at the interval's middle. */
typedef struct TELVO_TanCoefTable_F32 {
  F32 coef[8][4];
} TELVO_TanCoefTable_F32;

typedef struct TELVO_TanCoefTable_F16 {
  F16 coef[8][4];
} TELVO_TanCoefTable_F16;

/* Rational approximation y (c0 + c1 y^2) / (c2 + c3 y^2 + y^4). */
typedef struct TELVO_TanCoefTable_FLT {
  FLT coef[4];
} TELVO_TanCoefTable_FLT;

extern const TELVO_TanCoefTable_F32 f32telvoTanCoef;
extern const TELVO_TanCoefTable_F16 f16telvoTanCoef;
extern const TELVO_TanCoefTable_FLT flttelvoTanCoef;

F32 TELVO_Tan_F32(F32 angle, const TELVO_TanCoefTable_F32 *table);
F16 TELVO_Tan_F16(F16 angle, const TELVO_TanCoefTable_F16 *table);
FLT TELVO_Tan_FLT(FLT angle, const TELVO_TanCoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
