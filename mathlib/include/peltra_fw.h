/* Field weakening: splits a current amplitude into d and q current commands
 * by a field-weakening angle, which a parallel PI controller with anti-windup
 * derives from the moving-averaged sum of the voltage margin and the
 * q-current error. With the controller's limits in [-pi/2, 0] the d command
 * is zero or negative and the q command keeps the sign of the amplitude. */
#ifndef PELTRA_FW_H
#define PELTRA_FW_H

#include "oxlen_types.h"
#include "runda_filterma.h"
#include "telvo_controllerpipaw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* iqFbck (measured q current), uqReq (q voltage command) and uqLim (voltage
 * limit) are read on every call. The debug fields are written only by the
 * Debug form. */
typedef struct PELTRA_FWParams_F32 {
  RUNDA_FilterMAParams_F32 fwFilter;
  TELVO_ControllerPIpAWParams_F32 fwController;
  const F32 *iqFbck;
  const F32 *uqReq;
  const F32 *uqLim;
  F32 debugIqErrSigned;
  F32 debugIqErr;
  F32 debugFwError;
  F32 debugUqMargin;
  F32 debugFwErrorFilt;
  F32 debugFwAngle;
  F32 debugSin;
  F32 debugCos;
} PELTRA_FWParams_F32;

typedef struct PELTRA_FWParams_F16 {
  RUNDA_FilterMAParams_F16 fwFilter;
  TELVO_ControllerPIpAWParams_F16 fwController;
  const F16 *iqFbck;
  const F16 *uqReq;
  const F16 *uqLim;
  F16 debugIqErrSigned;
  F16 debugIqErr;
  F16 debugFwError;
  F16 debugUqMargin;
  F16 debugFwErrorFilt;
  F16 debugFwAngle;
  F16 debugSin;
  F16 debugCos;
} PELTRA_FWParams_F16;

/* fwGain weights the q-current error (the fixed-point forms weight it 1). */
typedef struct PELTRA_FWParams_FLT {
  RUNDA_FilterMAParams_FLT fwFilter;
  TELVO_ControllerPIpAWParams_FLT fwController;
  const FLT *iqFbck;
  const FLT *uqReq;
  const FLT *uqLim;
  FLT fwGain;
  FLT debugIqErrSigned;
  FLT debugIqErr;
  FLT debugFwError;
  FLT debugUqMargin;
  FLT debugFwErrorFilt;
  FLT debugFwAngle;
  FLT debugSin;
  FLT debugCos;
} PELTRA_FWParams_FLT;

/* currentCmd's q component is read as the command of the previous call, then
 * both components are overwritten; only the sign of speed is used. */
void PELTRA_FW_F32(F32 currentAmp, F32 speed, OXLEN_Vector2_F32 *currentCmd, PELTRA_FWParams_F32 *params);
void PELTRA_FW_F16(F16 currentAmp, F16 speed, OXLEN_Vector2_F16 *currentCmd, PELTRA_FWParams_F16 *params);
void PELTRA_FW_FLT(FLT currentAmp, FLT speed, OXLEN_Vector2_FLT *currentCmd, PELTRA_FWParams_FLT *params);

void PELTRA_FWDebug_F32(F32 currentAmp, F32 speed, OXLEN_Vector2_F32 *currentCmd, PELTRA_FWParams_F32 *params);
void PELTRA_FWDebug_F16(F16 currentAmp, F16 speed, OXLEN_Vector2_F16 *currentCmd, PELTRA_FWParams_F16 *params);
void PELTRA_FWDebug_FLT(FLT currentAmp, FLT speed, OXLEN_Vector2_FLT *currentCmd, PELTRA_FWParams_FLT *params);

/* Clears the filter and the controller's integral and previous error. */
void PELTRA_FWInit_F32(PELTRA_FWParams_F32 *params);
void PELTRA_FWInit_F16(PELTRA_FWParams_F16 *params);
void PELTRA_FWInit_FLT(PELTRA_FWParams_FLT *params);

/* Presets the filter for filterValue and the integral (not clamped); clears
 * the previous error. */
void PELTRA_FWSetState_F32(F32 filterValue, F32 integralValue, PELTRA_FWParams_F32 *params);
void PELTRA_FWSetState_F16(F16 filterValue, F16 integralValue, PELTRA_FWParams_F16 *params);
void PELTRA_FWSetState_FLT(FLT filterValue, FLT integralValue, PELTRA_FWParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
