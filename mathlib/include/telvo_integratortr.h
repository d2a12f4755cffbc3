/* Trapezoidal integrator: each call adds gain x (x + previous x), the factor
 * 1/2 folded into the gain. The fixed-point accumulator wraps instead of
 * saturating, so an integrated angle wraps around like an angle.
 * No Init: write acc and prevInput (0 to start). */
#ifndef TELVO_INTEGRATORTR_H
#define TELVO_INTEGRATORTR_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Output = acc x 2^shift, saturated. */
typedef struct TELVO_IntegratorTRParams_F32 {
  F32 acc;
  F32 prevInput;
  F32 gain;
  uint16_t shift;
} TELVO_IntegratorTRParams_F32;

/* The accumulator in Q31. */
typedef struct TELVO_IntegratorTRParams_F16 {
  F32 acc;
  F16 prevInput;
  F16 gain;
  uint16_t shift;
} TELVO_IntegratorTRParams_F16;

typedef struct TELVO_IntegratorTRParams_FLT {
  FLT acc;
  FLT prevInput;
  FLT gain;
} TELVO_IntegratorTRParams_FLT;

F32 TELVO_IntegratorTR_F32(F32 x, TELVO_IntegratorTRParams_F32 *params);
F16 TELVO_IntegratorTR_F16(F16 x, TELVO_IntegratorTRParams_F16 *params);
FLT TELVO_IntegratorTR_FLT(FLT x, TELVO_IntegratorTRParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
