/*
 * Turns a current amplitude into d and q current commands in fixed point by running the shared
 * field-weakening step on the filter and controller kept in params. The q feedback, voltage
 * request and voltage limit are read through pointers in params, which must be set before the
 * first step. The q command left in currentCmd by one call is the reference for the next call's q
 * error, so the caller has to keep that vector between calls.
 */
#include "peltra_fw.h"

#include "peltra_fw_step.h"

void PELTRA_FW_F32(F32 currentAmp, F32 speed, OXLEN_Vector2_F32 *currentCmd, PELTRA_FWParams_F32 *params) {
  peltra_fw_step_f32(currentAmp, speed, currentCmd, &params->fwFilter, &params->fwController, params->iqFbck,
                     params->uqReq, params->uqLim);
}

/* Advances the same filter and controller state as PELTRA_FW_F32, so it replaces that call in a
   control period; running both would step the state twice. */
void PELTRA_FWDebug_F32(F32 currentAmp, F32 speed, OXLEN_Vector2_F32 *currentCmd, PELTRA_FWParams_F32 *params) {
  peltra_fw_trace_f32 t = peltra_fw_step_f32(currentAmp, speed, currentCmd, &params->fwFilter, &params->fwController,
                                             params->iqFbck, params->uqReq, params->uqLim);
  params->debugIqErr = t.iqErr;
  params->debugIqErrSigned = t.iqErrSigned;
  params->debugUqMargin = t.uqMargin;
  params->debugFwError = t.fwError;
  params->debugFwErrorFilt = t.fwErrorFilt;
  /* This is pi/2 minus the controller output, so a zero output is recorded as 0x40000000. */
  params->debugFwAngle = t.fwAngle;
  params->debugSin = t.sine;
  params->debugCos = t.cosine;
}

void PELTRA_FW_F16(F16 currentAmp, F16 speed, OXLEN_Vector2_F16 *currentCmd, PELTRA_FWParams_F16 *params) {
  peltra_fw_step_f16(currentAmp, speed, currentCmd, &params->fwFilter, &params->fwController, params->iqFbck,
                     params->uqReq, params->uqLim);
}

void PELTRA_FWDebug_F16(F16 currentAmp, F16 speed, OXLEN_Vector2_F16 *currentCmd, PELTRA_FWParams_F16 *params) {
  peltra_fw_trace_f16 t = peltra_fw_step_f16(currentAmp, speed, currentCmd, &params->fwFilter, &params->fwController,
                                             params->iqFbck, params->uqReq, params->uqLim);
  /* With a q command of 1000, feedback of 900 and negative speed, iqErr is 100 and iqErrSigned
     -100; a limit of 16000 and a request of -15000 leave a margin of 1000, so fwError is 1100. */
  params->debugIqErr = t.iqErr;
  params->debugIqErrSigned = t.iqErrSigned;
  params->debugUqMargin = t.uqMargin;
  params->debugFwError = t.fwError;
  params->debugFwErrorFilt = t.fwErrorFilt;
  params->debugFwAngle = t.fwAngle;
  params->debugSin = t.sine;
  params->debugCos = t.cosine;
}

void PELTRA_FWInit_F32(PELTRA_FWParams_F32 *params) {
  RUNDA_FilterMAInit_F32(&params->fwFilter);
  TELVO_ControllerPIpAWInit_F32(&params->fwController);
}

void PELTRA_FWInit_F16(PELTRA_FWParams_F16 *params) {
  RUNDA_FilterMAInit_F16(&params->fwFilter);
  TELVO_ControllerPIpAWInit_F16(&params->fwController);
}

void PELTRA_FWSetState_F32(F32 filterValue, F32 integralValue, PELTRA_FWParams_F32 *params) {
  RUNDA_FilterMASetState_F32(filterValue, &params->fwFilter);
  params->fwController.integral = integralValue;
  params->fwController.prevError = 0;
}

void PELTRA_FWSetState_F16(F16 filterValue, F16 integralValue, PELTRA_FWParams_F16 *params) {
  RUNDA_FilterMASetState_F16(filterValue, &params->fwFilter);
  /* The F16 controller holds its integral in 32 bits, so the Q15 argument is widened first: 0x4000
     becomes 0x40000000. */
  params->fwController.integral = KORA_ConvertPU_F32F16(integralValue);
  params->fwController.prevError = 0;
}
