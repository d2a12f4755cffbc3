/*
 * Chains the speed step and the field-weakening step in fixed point: the speed controller's output
 * becomes the current amplitude that is split into d and q commands. The two stages have separate
 * filters and controllers in params, and the speed stage also owns a ramp. The speed stage must
 * run first because its output feeds the second one. Between calls the caller keeps currentCmd,
 * whose q component is read back as the last command, and the pointers in params must refer to
 * valid feedback and voltage values.
 */
#include "peltra_fwspeedloop.h"

#include "peltra_fw_step.h"
#include "peltra_speed_step.h"

void PELTRA_FWSpeedLoop_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                            PELTRA_FWSpeedLoopParams_F32 *params) {
  peltra_speed_trace_f32 s =
      peltra_speed_step_f32(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  /* The raw speedMeas, not the filtered speed, decides the sign of the q-current error; zero speed
     counts as positive. The amplitude keeps its sign in q, while d uses its magnitude, so a
     braking demand does not flip d. */
  peltra_fw_step_f32(s.output, speedMeas, currentCmd, &params->fwFilter, &params->fwController, params->iqFbck,
                     params->uqReq, params->uqLim);
}

/* Steps the ramp, both filters and both controllers just as the plain form does, so only one of
   the two may run in a control period. */
void PELTRA_FWSpeedLoopDebug_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                                 PELTRA_FWSpeedLoopParams_F32 *params) {
  peltra_speed_trace_f32 s =
      peltra_speed_step_f32(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  peltra_fw_trace_f32 t = peltra_fw_step_f32(s.output, speedMeas, currentCmd, &params->fwFilter, &params->fwController,
                                             params->iqFbck, params->uqReq, params->uqLim);
  params->debugSpeedReq = s.req;
  params->debugSpeedFilt = s.filt;
  params->debugSpeedError = s.error;
  /* The signed speed controller output, before it is split into d and q. */
  params->debugCurrentAmp = s.output;
  params->debugIqErr = t.iqErr;
  params->debugIqErrSigned = t.iqErrSigned;
  params->debugUqMargin = t.uqMargin;
  params->debugFwError = t.fwError;
  params->debugFwErrorFilt = t.fwErrorFilt;
  params->debugFwAngle = t.fwAngle;
  params->debugSin = t.sine;
  params->debugCos = t.cosine;
}

/* The signal pointers and the ramp's settings are left as they are; of the ramp, only the state is
   cleared, so the requested speed starts again from zero. */
void PELTRA_FWSpeedLoopInit_F32(PELTRA_FWSpeedLoopParams_F32 *params) {
  RUNDA_FilterMAInit_F32(&params->speedFilter);
  RUNDA_FilterMAInit_F32(&params->fwFilter);
  TELVO_ControllerPIpAWInit_F32(&params->speedController);
  TELVO_ControllerPIpAWInit_F32(&params->fwController);
  params->speedRamp.state = 0;
}

/* Loads both stages for a start from a known operating point. Clearing prevError removes the old
   error from the controllers' history. currentCmd is not a parameter, so the caller must set its q
   component to match, or the first q error is taken against a stale command. */
void PELTRA_FWSpeedLoopSetState_F32(F32 speedFilterValue, F32 fwFilterValue, F32 speedIntegralValue,
                                    F32 fwIntegralValue, F32 rampValue, PELTRA_FWSpeedLoopParams_F32 *params) {
  RUNDA_FilterMASetState_F32(speedFilterValue, &params->speedFilter);
  RUNDA_FilterMASetState_F32(fwFilterValue, &params->fwFilter);
  params->speedController.integral = speedIntegralValue;
  params->speedController.prevError = 0;
  params->fwController.integral = fwIntegralValue;
  params->fwController.prevError = 0;
  params->speedRamp.state = rampValue;
}

void PELTRA_FWSpeedLoop_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                            PELTRA_FWSpeedLoopParams_F16 *params) {
  peltra_speed_trace_f16 s =
      peltra_speed_step_f16(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  peltra_fw_step_f16(s.output, speedMeas, currentCmd, &params->fwFilter, &params->fwController, params->iqFbck,
                     params->uqReq, params->uqLim);
}

void PELTRA_FWSpeedLoopDebug_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                                 PELTRA_FWSpeedLoopParams_F16 *params) {
  peltra_speed_trace_f16 s =
      peltra_speed_step_f16(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  peltra_fw_trace_f16 t = peltra_fw_step_f16(s.output, speedMeas, currentCmd, &params->fwFilter, &params->fwController,
                                             params->iqFbck, params->uqReq, params->uqLim);
  params->debugSpeedReq = s.req;
  params->debugSpeedFilt = s.filt;
  params->debugSpeedError = s.error;
  params->debugCurrentAmp = s.output;
  params->debugIqErr = t.iqErr;
  /* Negation for negative speed saturates: an iqErr of -32768 gives 32767 here, not -32768. */
  params->debugIqErrSigned = t.iqErrSigned;
  params->debugUqMargin = t.uqMargin;
  params->debugFwError = t.fwError;
  params->debugFwErrorFilt = t.fwErrorFilt;
  params->debugFwAngle = t.fwAngle;
  params->debugSin = t.sine;
  params->debugCos = t.cosine;
}

void PELTRA_FWSpeedLoopInit_F16(PELTRA_FWSpeedLoopParams_F16 *params) {
  RUNDA_FilterMAInit_F16(&params->speedFilter);
  RUNDA_FilterMAInit_F16(&params->fwFilter);
  TELVO_ControllerPIpAWInit_F16(&params->speedController);
  TELVO_ControllerPIpAWInit_F16(&params->fwController);
  params->speedRamp.state = 0;
}

/* rampValue is F32 although the other values are F16, because the ramp runs in Q31. To resume at a
   speed of 0x2000 in Q15, pass 0x20000000. */
void PELTRA_FWSpeedLoopSetState_F16(F16 speedFilterValue, F16 fwFilterValue, F16 speedIntegralValue,
                                    F16 fwIntegralValue, F32 rampValue, PELTRA_FWSpeedLoopParams_F16 *params) {
  RUNDA_FilterMASetState_F16(speedFilterValue, &params->speedFilter);
  RUNDA_FilterMASetState_F16(fwFilterValue, &params->fwFilter);
  /* Both integrals are widened to the controllers' 32-bit scale, while the filter values above go
     in as F16. */
  params->speedController.integral = KORA_ConvertPU_F32F16(speedIntegralValue);
  params->speedController.prevError = 0;
  params->fwController.integral = KORA_ConvertPU_F32F16(fwIntegralValue);
  params->fwController.prevError = 0;
  params->speedRamp.state = rampValue;
}
