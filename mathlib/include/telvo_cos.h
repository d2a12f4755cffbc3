/* Cosine of an angle: the sine of the angle plus pi/2, with the same
 * polynomial and a table of the same shape. */
#ifndef TELVO_COS_H
#define TELVO_COS_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_CosCoefTable_F32 {
  F32 coef[5];
} TELVO_CosCoefTable_F32;

typedef struct TELVO_CosCoefTable_F16 {
  F16 coef[4];
} TELVO_CosCoefTable_F16;

typedef struct TELVO_CosCoefTable_FLT {
  FLT coef[3];
} TELVO_CosCoefTable_FLT;

extern const TELVO_CosCoefTable_F32 f32telvoCosCoef;
extern const TELVO_CosCoefTable_F16 f16telvoCosCoef;
extern const TELVO_CosCoefTable_FLT flttelvoCosCoef;

F32 TELVO_Cos_F32(F32 angle, const TELVO_CosCoefTable_F32 *table);
F16 TELVO_Cos_F16(F16 angle, const TELVO_CosCoefTable_F16 *table);
FLT TELVO_Cos_FLT(FLT angle, const TELVO_CosCoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
