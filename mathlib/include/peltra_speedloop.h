/* Speed loop of field-oriented control: the speed command passes a rate
 * limiter, the measured speed a moving average, and a parallel PI controller
 * with anti-windup turns their difference into the q current command. */
#ifndef PELTRA_SPEEDLOOP_H
#define PELTRA_SPEEDLOOP_H

#include "oxlen_types.h"
#include "runda_filterma.h"
#include "telvo_controllerpipaw.h"
#include "telvo_ramp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The debug fields are written only by the Debug form. */
typedef struct PELTRA_SpeedLoopParams_F32 {
  RUNDA_FilterMAParams_F32 speedFilter;
  TELVO_ControllerPIpAWParams_F32 speedController;
  TELVO_RampParams_F32 speedRamp;
  F32 debugSpeedReq;
  F32 debugSpeedError;
  F32 debugSpeedFilt;
} PELTRA_SpeedLoopParams_F32;

/* The ramp runs in Q31: rampUp and rampDown are Q31 steps, state the last
 * ramp output in Q31. */
typedef struct PELTRA_SpeedLoopParams_F16 {
  RUNDA_FilterMAParams_F16 speedFilter;
  TELVO_ControllerPIpAWParams_F16 speedController;
  TELVO_RampParams_F32 speedRamp;
  F16 debugSpeedReq;
  F16 debugSpeedError;
  F16 debugSpeedFilt;
} PELTRA_SpeedLoopParams_F16;

typedef struct PELTRA_SpeedLoopParams_FLT {
  RUNDA_FilterMAParams_FLT speedFilter;
  TELVO_ControllerPIpAWParams_FLT speedController;
  TELVO_RampParams_FLT speedRamp;
  FLT debugSpeedReq;
  FLT debugSpeedError;
  FLT debugSpeedFilt;
} PELTRA_SpeedLoopParams_FLT;

/* Writes the q current command into currentCmd->second; first is left alone. */
void PELTRA_SpeedLoop_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                          PELTRA_SpeedLoopParams_F32 *params);
void PELTRA_SpeedLoop_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                          PELTRA_SpeedLoopParams_F16 *params);
void PELTRA_SpeedLoop_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                          PELTRA_SpeedLoopParams_FLT *params);

/* The same, and the ramped command, the filtered speed and the error go to
 * the debug fields. */
void PELTRA_SpeedLoopDebug_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                               PELTRA_SpeedLoopParams_F32 *params);
void PELTRA_SpeedLoopDebug_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                               PELTRA_SpeedLoopParams_F16 *params);
void PELTRA_SpeedLoopDebug_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                               PELTRA_SpeedLoopParams_FLT *params);

/* Clears the filter, the controller's integral and previous error and the
 * ramp state; gains, limits, limitFlag, rates and window stay. */
void PELTRA_SpeedLoopInit_F32(PELTRA_SpeedLoopParams_F32 *params);
void PELTRA_SpeedLoopInit_F16(PELTRA_SpeedLoopParams_F16 *params);
void PELTRA_SpeedLoopInit_FLT(PELTRA_SpeedLoopParams_FLT *params);

/* Presets the filter so that the input filterValue gives filterValue, the
 * integral to integralValue (not clamped: the next call clamps it) and the
 * ramp state to rampValue (Q31 in the F16 loop); clears the previous error. */
void PELTRA_SpeedLoopSetState_F32(F32 filterValue, F32 integralValue, F32 rampValue,
                                  PELTRA_SpeedLoopParams_F32 *params);
void PELTRA_SpeedLoopSetState_F16(F16 filterValue, F16 integralValue, F32 rampValue,
                                  PELTRA_SpeedLoopParams_F16 *params);
void PELTRA_SpeedLoopSetState_FLT(FLT filterValue, FLT integralValue, FLT rampValue,
                                  PELTRA_SpeedLoopParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
