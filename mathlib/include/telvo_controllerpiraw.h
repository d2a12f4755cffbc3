/* Recurrent PI controller with anti-windup: the accumulator is clamped to
 * the limits (given in the output's scale). The current loop and the
 * observers embed this structure and rewrite the limits on every call. No
 * limit flag. */
#ifndef TELVO_CONTROLLERPIRAW_H
#define TELVO_CONTROLLERPIRAW_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TELVO_ControllerPIrAWParams_F32 {
  F32 cc1;
  F32 cc2;
  F32 acc;
  F32 prevError;
  F32 upperLimit;
  F32 lowerLimit;
  uint16_t shift;
} TELVO_ControllerPIrAWParams_F32;

typedef struct TELVO_ControllerPIrAWParams_F16 {
  F16 cc1;
  F16 cc2;
  F32 acc;
  F16 prevError;
  F16 upperLimit;
  F16 lowerLimit;
  uint16_t shift;
} TELVO_ControllerPIrAWParams_F16;

typedef struct TELVO_ControllerPIrAWParams_FLT {
  FLT cc1;
  FLT cc2;
  FLT acc;
  FLT prevError;
  FLT upperLimit;
  FLT lowerLimit;
} TELVO_ControllerPIrAWParams_FLT;

/* The upper bound is applied first, the lower last: with lowerLimit >
 * upperLimit the accumulator is always lowerLimit. */
F32 TELVO_ControllerPIrAW_F32(F32 error, TELVO_ControllerPIrAWParams_F32 *params);
F16 TELVO_ControllerPIrAW_F16(F16 error, TELVO_ControllerPIrAWParams_F16 *params);
FLT TELVO_ControllerPIrAW_FLT(FLT error, TELVO_ControllerPIrAWParams_FLT *params);

/* Clear acc and prevError; limits stay. */
void TELVO_ControllerPIrAWInit_F32(TELVO_ControllerPIrAWParams_F32 *params);
void TELVO_ControllerPIrAWInit_F16(TELVO_ControllerPIrAWParams_F16 *params);
void TELVO_ControllerPIrAWInit_FLT(TELVO_ControllerPIrAWParams_FLT *params);

/* Preset acc from value clamped to the limits; clear prevError. */
void TELVO_ControllerPIrAWSetState_F32(F32 value, TELVO_ControllerPIrAWParams_F32 *params);
void TELVO_ControllerPIrAWSetState_F16(F16 value, TELVO_ControllerPIrAWParams_F16 *params);
void TELVO_ControllerPIrAWSetState_FLT(FLT value, TELVO_ControllerPIrAWParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
