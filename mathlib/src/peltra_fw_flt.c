/*
 * Runs the field-weakening step in single precision, with the q-current error weighted by fwGain
 * before it is taken from the voltage margin. As in the fixed-point form, filter and controller
 * state live in params and the previous q command is read back from currentCmd.
 */
#include "peltra_fw.h"

#include "peltra_fw_step.h"

void PELTRA_FW_FLT(FLT currentAmp, FLT speed, OXLEN_Vector2_FLT *currentCmd, PELTRA_FWParams_FLT *params) {
  peltra_fw_step_flt(currentAmp, speed, currentCmd, &params->fwFilter, &params->fwController, params->iqFbck,
                     params->uqReq, params->uqLim, params->fwGain);
}

void PELTRA_FWDebug_FLT(FLT currentAmp, FLT speed, OXLEN_Vector2_FLT *currentCmd, PELTRA_FWParams_FLT *params) {
  peltra_fw_trace_flt t = peltra_fw_step_flt(currentAmp, speed, currentCmd, &params->fwFilter, &params->fwController,
                                             params->iqFbck, params->uqReq, params->uqLim, params->fwGain);
  params->debugIqErr = t.iqErr;
  /* Stored before fwGain is applied: a margin of 2.0, a signed error of 0.5 and a gain of 4.0 give
     a fwError of 0.0, not 1.5. */
  params->debugIqErrSigned = t.iqErrSigned;
  params->debugUqMargin = t.uqMargin;
  params->debugFwError = t.fwError;
  params->debugFwErrorFilt = t.fwErrorFilt;
  params->debugFwAngle = t.fwAngle;
  params->debugSin = t.sine;
  params->debugCos = t.cosine;
}

void PELTRA_FWInit_FLT(PELTRA_FWParams_FLT *params) {
  RUNDA_FilterMAInit_FLT(&params->fwFilter);
  TELVO_ControllerPIpAWInit_FLT(&params->fwController);
}

/* The previous q command lives in the caller's currentCmd and must be restored there separately. */
void PELTRA_FWSetState_FLT(FLT filterValue, FLT integralValue, PELTRA_FWParams_FLT *params) {
  RUNDA_FilterMASetState_FLT(filterValue, &params->fwFilter);
  params->fwController.integral = integralValue;
  params->fwController.prevError = 0.0f;
}
