/* First-order IIR filter: y = b0 x + b1 x1 - a1 y1. The fixed-point
 * coefficients are the real ones divided by 8 (the sum is multiplied by 8
 * with saturation), so real coefficients in [-8, 8) fit. */
#ifndef RUNDA_FILTERIIR1_H
#define RUNDA_FILTERIIR1_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RUNDA_FilterIIR1Params_F32 {
  F32 b0;
  F32 b1;
  F32 a1;
  F32 x1;
  F32 y1;
} RUNDA_FilterIIR1Params_F32;

/* y1 keeps the Q31 output; the result is its upper half. */
typedef struct RUNDA_FilterIIR1Params_F16 {
  F16 b0;
  F16 b1;
  F16 a1;
  F16 x1;
  F32 y1;
} RUNDA_FilterIIR1Params_F16;

typedef struct RUNDA_FilterIIR1Params_FLT {
  FLT b0;
  FLT b1;
  FLT a1;
  FLT x1;
  FLT y1;
} RUNDA_FilterIIR1Params_FLT;

F32 RUNDA_FilterIIR1_F32(F32 x, RUNDA_FilterIIR1Params_F32 *params);
F16 RUNDA_FilterIIR1_F16(F16 x, RUNDA_FilterIIR1Params_F16 *params);
FLT RUNDA_FilterIIR1_FLT(FLT x, RUNDA_FilterIIR1Params_FLT *params);

/* Clear x1 and y1. */
void RUNDA_FilterIIR1Init_F32(RUNDA_FilterIIR1Params_F32 *params);
void RUNDA_FilterIIR1Init_F16(RUNDA_FilterIIR1Params_F16 *params);
void RUNDA_FilterIIR1Init_FLT(RUNDA_FilterIIR1Params_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
