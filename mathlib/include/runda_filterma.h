/* Recursive moving average over a window of N = 2^windowShift samples:
 * y(k) = ((N - 1) y(k-1) + x(k)) / N. The accumulator holds (N - 1) y;
 * F32 keeps it divided by 4096 (room for N up to 2^12), F16 in plain Q15
 * (room for N up to 2^16). The speed and field-weakening loops embed it. */
#ifndef RUNDA_FILTERMA_H
#define RUNDA_FILTERMA_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RUNDA_FilterMAParams_F32 {
  F32 acc;
  uint16_t windowShift;
} RUNDA_FilterMAParams_F32;

typedef struct RUNDA_FilterMAParams_F16 {
  F32 acc;
  uint16_t windowShift;
} RUNDA_FilterMAParams_F16;

/* windowFactor = 1 / N; the accumulator holds (1 - 1/N) y. */
typedef struct RUNDA_FilterMAParams_FLT {
  FLT acc;
  FLT windowFactor;
} RUNDA_FilterMAParams_FLT;

F32 RUNDA_FilterMA_F32(F32 x, RUNDA_FilterMAParams_F32 *params);
F16 RUNDA_FilterMA_F16(F16 x, RUNDA_FilterMAParams_F16 *params);
FLT RUNDA_FilterMA_FLT(FLT x, RUNDA_FilterMAParams_FLT *params);

/* Clear acc. Changing the window while the filter runs needs Init or SetState. */
void RUNDA_FilterMAInit_F32(RUNDA_FilterMAParams_F32 *params);
void RUNDA_FilterMAInit_F16(RUNDA_FilterMAParams_F16 *params);
void RUNDA_FilterMAInit_FLT(RUNDA_FilterMAParams_FLT *params);

/* Preset acc so that an input equal to value gives the output value
 * (F32: up to the truncation of its 12-bit pre-shift). */
void RUNDA_FilterMASetState_F32(F32 value, RUNDA_FilterMAParams_F32 *params);
void RUNDA_FilterMASetState_F16(F16 value, RUNDA_FilterMAParams_F16 *params);
void RUNDA_FilterMASetState_FLT(FLT value, RUNDA_FilterMAParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
