/* Arc cosine of x in [-1, 1]: pi/2 minus the arc sine in fixed point, with a
 * table of the arc sine's shape; FLT has a polynomial of its own. */
#ifndef TELVO_ACOS_H
#define TELVO_ACOS_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_AcosCoefTable_F32 {
  F32 coef[3][5];
} TELVO_AcosCoefTable_F32;

typedef struct TELVO_AcosCoefTable_F16 {
  F16 coef[2][5];
} TELVO_AcosCoefTable_F16;

/* c0..c4: a polynomial in |x| times sqrt(1 - |x|). */
typedef struct TELVO_AcosCoefTable_FLT {
  FLT coef[5];
} TELVO_AcosCoefTable_FLT;

extern const TELVO_AcosCoefTable_F32 f32telvoAcosCoef;
extern const TELVO_AcosCoefTable_F16 f16telvoAcosCoef;
extern const TELVO_AcosCoefTable_FLT flttelvoAcosCoef;

F32 TELVO_Acos_F32(F32 x, const TELVO_AcosCoefTable_F32 *table);
F16 TELVO_Acos_F16(F16 x, const TELVO_AcosCoefTable_F16 *table);
/* |x| > 1 gives a NaN. */
FLT TELVO_Acos_FLT(FLT x, const TELVO_AcosCoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
