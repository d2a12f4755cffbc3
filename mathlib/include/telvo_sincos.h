/* Sine and cosine of one angle, bit for bit those of TELVO_Sin and TELVO_Cos. */
#ifndef TELVO_SINCOS_H
#define TELVO_SINCOS_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_SinCosCoefTable_F32 {
  F32 coef[5];
} TELVO_SinCosCoefTable_F32;

typedef struct TELVO_SinCosCoefTable_F16 {
  F16 coef[4];
} TELVO_SinCosCoefTable_F16;

typedef struct TELVO_SinCosCoefTable_FLT {
  FLT coef[3];
} TELVO_SinCosCoefTable_FLT;

extern const TELVO_SinCosCoefTable_F32 f32telvoSinCosCoef;
extern const TELVO_SinCosCoefTable_F16 f16telvoSinCosCoef;
extern const TELVO_SinCosCoefTable_FLT flttelvoSinCosCoef;

/* Writes out->first = sine, out->second = cosine. */
void TELVO_SinCos_F32(F32 angle, OXLEN_Vector2_F32 *out, const TELVO_SinCosCoefTable_F32 *table);
void TELVO_SinCos_F16(F16 angle, OXLEN_Vector2_F16 *out, const TELVO_SinCosCoefTable_F16 *table);
void TELVO_SinCos_FLT(FLT angle, OXLEN_Vector2_FLT *out, const TELVO_SinCosCoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
