/* Parallel PID controller with a first-order filtered derivative, integral
 * anti-windup by clamping and an output limit with a limit flag:
 *   D(k) = Kd (e(k) - e(k-1)) + derivFilter D(k-1)
 *   I(k) = clamp(I(k-1) + Ki (e(k) + e(k-1)))
 * Each gain scales a 64-bit product that is shifted once, so the gain shifts
 * reach -32..31 (F32) and -32..30 (F16). */
#ifndef TELVO_CONTROLLERPIDPAW_H
#define TELVO_CONTROLLERPIDPAW_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_ControllerPIDpAWParams_F32 {
  F32 kp;
  F32 ki;
  F32 kd;
  F32 derivFilter;
  int16_t kpShift;
  int16_t kiShift;
  int16_t kdShift;
  F32 lowerLimit;
  F32 upperLimit;
  F32 integral;
  F32 derivative;
  F32 prevError;
  int16_t limitFlag;
} TELVO_ControllerPIDpAWParams_F32;

/* The integral in Q31; the derivative kept rounded to Q15. */
typedef struct TELVO_ControllerPIDpAWParams_F16 {
  F16 kp;
  F16 ki;
  F16 kd;
  F16 derivFilter;
  int16_t kpShift;
  int16_t kiShift;
  int16_t kdShift;
  F16 lowerLimit;
  F16 upperLimit;
  F32 integral;
  F16 derivative;
  F16 prevError;
  int16_t limitFlag;
} TELVO_ControllerPIDpAWParams_F16;

typedef struct TELVO_ControllerPIDpAWParams_FLT {
  FLT kp;
  FLT ki;
  FLT kd;
  FLT derivFilter;
  FLT lowerLimit;
  FLT upperLimit;
  FLT integral;
  FLT derivative;
  FLT prevError;
  int16_t limitFlag;
} TELVO_ControllerPIDpAWParams_FLT;

F32 TELVO_ControllerPIDpAW_F32(F32 error, TELVO_ControllerPIDpAWParams_F32 *params);
F16 TELVO_ControllerPIDpAW_F16(F16 error, TELVO_ControllerPIDpAWParams_F16 *params);
FLT TELVO_ControllerPIDpAW_FLT(FLT error, TELVO_ControllerPIDpAWParams_FLT *params);

/* Clear integral, derivative and prevError; limitFlag stays. */
void TELVO_ControllerPIDpAWInit_F32(TELVO_ControllerPIDpAWParams_F32 *params);
void TELVO_ControllerPIDpAWInit_F16(TELVO_ControllerPIDpAWParams_F16 *params);
void TELVO_ControllerPIDpAWInit_FLT(TELVO_ControllerPIDpAWParams_FLT *params);

/* Preset the integral to value clamped to the limits (upper bound first),
 * clear derivative and prevError; limitFlag stays. */
void TELVO_ControllerPIDpAWSetState_F32(F32 value, TELVO_ControllerPIDpAWParams_F32 *params);
void TELVO_ControllerPIDpAWSetState_F16(F16 value, TELVO_ControllerPIDpAWParams_F16 *params);
void TELVO_ControllerPIDpAWSetState_FLT(FLT value, TELVO_ControllerPIDpAWParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
