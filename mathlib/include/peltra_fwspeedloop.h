/* The speed loop in front of field weakening: the speed controller's output
 * is the current amplitude that the field-weakening step splits into d and q
 * current commands, with the measured speed as the sign source. */
#ifndef PELTRA_FWSPEEDLOOP_H
#define PELTRA_FWSPEEDLOOP_H

#include "oxlen_types.h"
#include "runda_filterma.h"
#include "telvo_controllerpipaw.h"
#include "telvo_ramp.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PELTRA_FWSpeedLoopParams_F32 {
  RUNDA_FilterMAParams_F32 speedFilter;
  RUNDA_FilterMAParams_F32 fwFilter;
  TELVO_ControllerPIpAWParams_F32 speedController;
  TELVO_ControllerPIpAWParams_F32 fwController;
  TELVO_RampParams_F32 speedRamp;
  const F32 *iqFbck;
  const F32 *uqReq;
  const F32 *uqLim;
  F32 debugSpeedReq;
  F32 debugSpeedError;
  F32 debugSpeedFilt;
  F32 debugCurrentAmp;
  F32 debugIqErrSigned;
  F32 debugFwError;
  F32 debugIqErr;
  F32 debugUqMargin;
  F32 debugFwErrorFilt;
  F32 debugFwAngle;
  F32 debugSin;
  F32 debugCos;
} PELTRA_FWSpeedLoopParams_F32;

/* The speed ramp runs in Q31, as in the F16 speed loop. */
typedef struct PELTRA_FWSpeedLoopParams_F16 {
  RUNDA_FilterMAParams_F16 speedFilter;
  RUNDA_FilterMAParams_F16 fwFilter;
  TELVO_ControllerPIpAWParams_F16 speedController;
  TELVO_ControllerPIpAWParams_F16 fwController;
  TELVO_RampParams_F32 speedRamp;
  const F16 *iqFbck;
  const F16 *uqReq;
  const F16 *uqLim;
  F16 debugSpeedReq;
  F16 debugSpeedError;
  F16 debugCurrentAmp;
  F16 debugSpeedFilt;
  F16 debugIqErrSigned;
  F16 debugFwError;
  F16 debugIqErr;
  F16 debugUqMargin;
  F16 debugFwErrorFilt;
  F16 debugFwAngle;
  F16 debugSin;
  F16 debugCos;
} PELTRA_FWSpeedLoopParams_F16;

typedef struct PELTRA_FWSpeedLoopParams_FLT {
  RUNDA_FilterMAParams_FLT speedFilter;
  RUNDA_FilterMAParams_FLT fwFilter;
  TELVO_ControllerPIpAWParams_FLT speedController;
  TELVO_ControllerPIpAWParams_FLT fwController;
  TELVO_RampParams_FLT speedRamp;
  const FLT *iqFbck;
  const FLT *uqReq;
  const FLT *uqLim;
  FLT fwGain;
  FLT debugSpeedReq;
  FLT debugSpeedError;
  FLT debugCurrentAmp;
  FLT debugSpeedFilt;
  FLT debugIqErrSigned;
  FLT debugFwError;
  FLT debugIqErr;
  FLT debugUqMargin;
  FLT debugFwErrorFilt;
  FLT debugFwAngle;
  FLT debugSin;
  FLT debugCos;
} PELTRA_FWSpeedLoopParams_FLT;

/* currentCmd's q component is read as the command of the previous call. */
void PELTRA_FWSpeedLoop_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                            PELTRA_FWSpeedLoopParams_F32 *params);
void PELTRA_FWSpeedLoop_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                            PELTRA_FWSpeedLoopParams_F16 *params);
void PELTRA_FWSpeedLoop_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                            PELTRA_FWSpeedLoopParams_FLT *params);

void PELTRA_FWSpeedLoopDebug_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                                 PELTRA_FWSpeedLoopParams_F32 *params);
void PELTRA_FWSpeedLoopDebug_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                                 PELTRA_FWSpeedLoopParams_F16 *params);
void PELTRA_FWSpeedLoopDebug_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                                 PELTRA_FWSpeedLoopParams_FLT *params);

/* Clears both filters, both controllers' integral and previous error, and the
 * ramp state. */
void PELTRA_FWSpeedLoopInit_F32(PELTRA_FWSpeedLoopParams_F32 *params);
void PELTRA_FWSpeedLoopInit_F16(PELTRA_FWSpeedLoopParams_F16 *params);
void PELTRA_FWSpeedLoopInit_FLT(PELTRA_FWSpeedLoopParams_FLT *params);

/* Presets both filters and both integrals (not clamped), clears both previous
 * errors and writes the ramp state (Q31 in the F16 loop). */
void PELTRA_FWSpeedLoopSetState_F32(F32 speedFilterValue, F32 fwFilterValue, F32 speedIntegralValue,
                                    F32 fwIntegralValue, F32 rampValue, PELTRA_FWSpeedLoopParams_F32 *params);
void PELTRA_FWSpeedLoopSetState_F16(F16 speedFilterValue, F16 fwFilterValue, F16 speedIntegralValue,
                                    F16 fwIntegralValue, F32 rampValue, PELTRA_FWSpeedLoopParams_F16 *params);
void PELTRA_FWSpeedLoopSetState_FLT(FLT speedFilterValue, FLT fwFilterValue, FLT speedIntegralValue,
                                    FLT fwIntegralValue, FLT rampValue, PELTRA_FWSpeedLoopParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
