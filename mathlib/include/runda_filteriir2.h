/* Second-order IIR (biquad) filter:
 * y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, coefficients scaled as in
 * RUNDA_FilterIIR1 (real / 8 for the fixed-point forms). */
#ifndef RUNDA_FILTERIIR2_H
#define RUNDA_FILTERIIR2_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RUNDA_FilterIIR2Params_F32 {
  F32 b0;
  F32 b1;
  F32 b2;
  F32 a1;
  F32 a2;
  F32 x1;
  F32 x2;
  F32 y1;
  F32 y2;
} RUNDA_FilterIIR2Params_F32;

/* y1, y2 keep the Q31 outputs. */
typedef struct RUNDA_FilterIIR2Params_F16 {
  F16 b0;
  F16 b1;
  F16 b2;
  F16 a1;
  F16 a2;
  F16 x1;
  F16 x2;
  F32 y1;
  F32 y2;
} RUNDA_FilterIIR2Params_F16;

typedef struct RUNDA_FilterIIR2Params_FLT {
  FLT b0;
  FLT b1;
  FLT b2;
  FLT a1;
  FLT a2;
  FLT x1;
  FLT x2;
  FLT y1;
  FLT y2;
} RUNDA_FilterIIR2Params_FLT;

F32 RUNDA_FilterIIR2_F32(F32 x, RUNDA_FilterIIR2Params_F32 *params);
F16 RUNDA_FilterIIR2_F16(F16 x, RUNDA_FilterIIR2Params_F16 *params);
FLT RUNDA_FilterIIR2_FLT(FLT x, RUNDA_FilterIIR2Params_FLT *params);

/* Clear x1, x2, y1, y2. */
void RUNDA_FilterIIR2Init_F32(RUNDA_FilterIIR2Params_F32 *params);
void RUNDA_FilterIIR2Init_F16(RUNDA_FilterIIR2Params_F16 *params);
void RUNDA_FilterIIR2Init_FLT(RUNDA_FilterIIR2Params_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
