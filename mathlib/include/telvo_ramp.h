/* Rate limiter. F16, F32 and the target builds of FLT: a step away from zero
 * is at most rampUp, a step toward zero at most rampDown, and a target of the
 * other sign is approached through exactly zero. The simulation build of FLT
 * limits rising steps by rampUp and falling ones by rampDown instead.
 * No Init: write `state` (the present output) to start. */
#ifndef TELVO_RAMP_H
#define TELVO_RAMP_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_RampParams_F32 {
  F32 state;
  F32 rampUp;
  F32 rampDown;
} TELVO_RampParams_F32;

typedef struct TELVO_RampParams_F16 {
  F16 state;
  F16 rampUp;
  F16 rampDown;
} TELVO_RampParams_F16;

typedef struct TELVO_RampParams_FLT {
  FLT state;
  FLT rampUp;
  FLT rampDown;
} TELVO_RampParams_FLT;

/* The new output, also stored in state. */
F32 TELVO_Ramp_F32(F32 target, TELVO_RampParams_F32 *params);
F16 TELVO_Ramp_F16(F16 target, TELVO_RampParams_F16 *params);
FLT TELVO_Ramp_FLT(FLT target, TELVO_RampParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
