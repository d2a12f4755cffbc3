/* Sine of an angle. F16/F32 angles are normalised to pi (0x4000 / 0x40000000
 * is pi/2) and wrap; FLT angles are radians in [-pi, pi]. */
#ifndef TELVO_SIN_H
#define TELVO_SIN_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Odd polynomial in the folded angle, c0 (highest power) first. */
typedef struct TELVO_SinCoefTable_F32 {
  F32 coef[5];
} TELVO_SinCoefTable_F32;

typedef struct TELVO_SinCoefTable_F16 {
  F16 coef[4];
} TELVO_SinCoefTable_F16;

typedef struct TELVO_SinCoefTable_FLT {
  FLT coef[3];
} TELVO_SinCoefTable_FLT;

extern const TELVO_SinCoefTable_F32 f32telvoSinCoef;
extern const TELVO_SinCoefTable_F16 f16telvoSinCoef;
extern const TELVO_SinCoefTable_FLT flttelvoSinCoef;

F32 TELVO_Sin_F32(F32 angle, const TELVO_SinCoefTable_F32 *table);
F16 TELVO_Sin_F16(F16 angle, const TELVO_SinCoefTable_F16 *table);
/* Only the builds with an FPU carry the FLT functions and tables. */
FLT TELVO_Sin_FLT(FLT angle, const TELVO_SinCoefTable_FLT *table);

#ifdef __cplusplus
}
#endif

#endif
