/* Current loop of field-oriented control: one recurrent PI controller with
 * anti-windup per axis turns the d/q current error into the d/q voltage
 * command. Every call rewrites both controllers' limits from the DC-bus
 * voltage: the d voltage may use the bus voltage divided by sqrt 3, the q
 * voltage what remains of that circle after the d voltage. */
#ifndef PELTRA_CURRENTLOOP_H
#define PELTRA_CURRENTLOOP_H

#include "oxlen_types.h"
#include "telvo_controllerpiraw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The caller sets cc1, cc2 and shift of both controllers and the two
 * pointers; the records they point to are read on every call and must
 * outlive the structure's use. */
typedef struct PELTRA_CurrentLoopParams_F32 {
  TELVO_ControllerPIrAWParams_F32 controllerD;
  TELVO_ControllerPIrAWParams_F32 controllerQ;
  const OXLEN_Vector2_F32 *currentReq;
  const OXLEN_Vector2_F32 *currentMeas;
} PELTRA_CurrentLoopParams_F32;

typedef struct PELTRA_CurrentLoopParams_F16 {
  TELVO_ControllerPIrAWParams_F16 controllerD;
  TELVO_ControllerPIrAWParams_F16 controllerQ;
  const OXLEN_Vector2_F16 *currentReq;
  const OXLEN_Vector2_F16 *currentMeas;
} PELTRA_CurrentLoopParams_F16;

typedef struct PELTRA_CurrentLoopParams_FLT {
  TELVO_ControllerPIrAWParams_FLT controllerD;
  TELVO_ControllerPIrAWParams_FLT controllerQ;
  const OXLEN_Vector2_FLT *currentReq;
  const OXLEN_Vector2_FLT *currentMeas;
} PELTRA_CurrentLoopParams_FLT;

/* The fixed-point q limit follows TELVO_Sqrt and with it the build's root. */
void PELTRA_CurrentLoop_F32(F32 dcBusVoltage, OXLEN_Vector2_F32 *voltageCmd, PELTRA_CurrentLoopParams_F32 *params);
void PELTRA_CurrentLoop_F16(F16 dcBusVoltage, OXLEN_Vector2_F16 *voltageCmd, PELTRA_CurrentLoopParams_F16 *params);
/* A q limit whose squared radius rounds below zero is 0, never NaN. */
void PELTRA_CurrentLoop_FLT(FLT dcBusVoltage, OXLEN_Vector2_FLT *voltageCmd, PELTRA_CurrentLoopParams_FLT *params);

/* Clears acc and prevError of both controllers. */
void PELTRA_CurrentLoopInit_F32(PELTRA_CurrentLoopParams_F32 *params);
void PELTRA_CurrentLoopInit_F16(PELTRA_CurrentLoopParams_F16 *params);
void PELTRA_CurrentLoopInit_FLT(PELTRA_CurrentLoopParams_FLT *params);

/* Presets both accumulators from voltages in the output's scale, not clamped
 * to the limits; clears both previous errors. */
void PELTRA_CurrentLoopSetState_F32(F32 voltageD, F32 voltageQ, PELTRA_CurrentLoopParams_F32 *params);
void PELTRA_CurrentLoopSetState_F16(F16 voltageD, F16 voltageQ, PELTRA_CurrentLoopParams_F16 *params);
void PELTRA_CurrentLoopSetState_FLT(FLT voltageD, FLT voltageQ, PELTRA_CurrentLoopParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
