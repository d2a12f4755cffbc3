/*
 * Single-precision cascade of speed control and field weakening: the ramped command and filtered
 * speed give a current amplitude, which the second step splits into d and q. State for both stages
 * sits in params, and the q command of the previous call comes back in through currentCmd.
 */
#include "peltra_fwspeedloop.h"

#include "peltra_fw_step.h"
#include "peltra_speed_step.h"

void PELTRA_FWSpeedLoop_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                            PELTRA_FWSpeedLoopParams_FLT *params) {
  peltra_speed_trace_flt s =
      peltra_speed_step_flt(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  /* fwGain scales the q-current error against the voltage margin; at zero gain the margin alone
     drives the field-weakening controller. */
  peltra_fw_step_flt(s.output, speedMeas, currentCmd, &params->fwFilter, &params->fwController, params->iqFbck,
                     params->uqReq, params->uqLim, params->fwGain);
}

void PELTRA_FWSpeedLoopDebug_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                                 PELTRA_FWSpeedLoopParams_FLT *params) {
  peltra_speed_trace_flt s =
      peltra_speed_step_flt(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  peltra_fw_trace_flt t = peltra_fw_step_flt(s.output, speedMeas, currentCmd, &params->fwFilter, &params->fwController,
                                             params->iqFbck, params->uqReq, params->uqLim, params->fwGain);
  params->debugSpeedReq = s.req;
  params->debugSpeedFilt = s.filt;
  params->debugSpeedError = s.error;
  params->debugCurrentAmp = s.output;
  /* The error is taken from the q command as it stood on entry, so it cannot be recomputed from
     currentCmd after the call. */
  params->debugIqErr = t.iqErr;
  params->debugIqErrSigned = t.iqErrSigned;
  params->debugUqMargin = t.uqMargin;
  params->debugFwError = t.fwError;
  params->debugFwErrorFilt = t.fwErrorFilt;
  params->debugFwAngle = t.fwAngle;
  params->debugSin = t.sine;
  params->debugCos = t.cosine;
}

/* fwGain and the signal pointers are not set here and must be supplied separately. */
void PELTRA_FWSpeedLoopInit_FLT(PELTRA_FWSpeedLoopParams_FLT *params) {
  RUNDA_FilterMAInit_FLT(&params->speedFilter);
  RUNDA_FilterMAInit_FLT(&params->fwFilter);
  TELVO_ControllerPIpAWInit_FLT(&params->speedController);
  TELVO_ControllerPIpAWInit_FLT(&params->fwController);
  params->speedRamp.state = 0.0f;
}

/* The integrals are stored directly in the controllers' own units, with no conversion as in the
   F16 form. rampValue should match the speed at which control resumes, otherwise the request
   starts from a different speed. */
void PELTRA_FWSpeedLoopSetState_FLT(FLT speedFilterValue, FLT fwFilterValue, FLT speedIntegralValue,
                                    FLT fwIntegralValue, FLT rampValue, PELTRA_FWSpeedLoopParams_FLT *params) {
  RUNDA_FilterMASetState_FLT(speedFilterValue, &params->speedFilter);
  RUNDA_FilterMASetState_FLT(fwFilterValue, &params->fwFilter);
  params->speedController.integral = speedIntegralValue;
  params->speedController.prevError = 0.0f;
  params->fwController.integral = fwIntegralValue;
  params->fwController.prevError = 0.0f;
  params->speedRamp.state = rampValue;
}
