/*
 * Closes the speed loop in fixed point: the controller output from the shared speed step is
 * written as the q current command. The d component of currentCmd is left untouched, so the caller
 * must provide it. Ramp, filter and controller state persist in params and are prepared by the
 * init or set-state functions before the loop runs.
 */
#include "peltra_speedloop.h"

#include "peltra_speed_step.h"

void PELTRA_SpeedLoop_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                          PELTRA_SpeedLoopParams_F32 *params) {
  currentCmd->second =
      peltra_speed_step_f32(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController)
          .output;
}

/* Takes the same single step as the plain form and also keeps the intermediate values; use it in
   place of that form, not beside it. */
void PELTRA_SpeedLoopDebug_F32(F32 speedCmd, F32 speedMeas, OXLEN_Vector2_F32 *currentCmd,
                               PELTRA_SpeedLoopParams_F32 *params) {
  peltra_speed_trace_f32 t =
      peltra_speed_step_f32(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  params->debugSpeedReq = t.req;
  params->debugSpeedFilt = t.filt;
  params->debugSpeedError = t.error;
  /* The output has no debug field in this loop, since it can be read from the q command. */
  currentCmd->second = t.output;
}

void PELTRA_SpeedLoop_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                          PELTRA_SpeedLoopParams_F16 *params) {
  currentCmd->second =
      peltra_speed_step_f16(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController)
          .output;
}

void PELTRA_SpeedLoopDebug_F16(F16 speedCmd, F16 speedMeas, OXLEN_Vector2_F16 *currentCmd,
                               PELTRA_SpeedLoopParams_F16 *params) {
  peltra_speed_trace_f16 t =
      peltra_speed_step_f16(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  /* The ramped request after truncation to Q15, so it may stand still for several calls while the
     Q31 ramp state moves. */
  params->debugSpeedReq = t.req;
  params->debugSpeedFilt = t.filt;
  params->debugSpeedError = t.error;
  currentCmd->second = t.output;
}

void PELTRA_SpeedLoopInit_F32(PELTRA_SpeedLoopParams_F32 *params) {
  RUNDA_FilterMAInit_F32(&params->speedFilter);
  TELVO_ControllerPIpAWInit_F32(&params->speedController);
  /* The request restarts from zero; for a motor that is already turning, the set-state function
     can load the actual speed instead. */
  params->speedRamp.state = 0;
}

void PELTRA_SpeedLoopInit_F16(PELTRA_SpeedLoopParams_F16 *params) {
  RUNDA_FilterMAInit_F16(&params->speedFilter);
  TELVO_ControllerPIpAWInit_F16(&params->speedController);
  params->speedRamp.state = 0;
}

/* The controller's own SetState would clamp the integral; the loop leaves
 * that to the next call. */
void PELTRA_SpeedLoopSetState_F32(F32 filterValue, F32 integralValue, F32 rampValue,
                                  PELTRA_SpeedLoopParams_F32 *params) {
  RUNDA_FilterMASetState_F32(filterValue, &params->speedFilter);
  params->speedController.integral = integralValue;
  params->speedController.prevError = 0;
  params->speedRamp.state = rampValue;
}

/* filterValue and integralValue are Q15, but rampValue is Q31: a speed of 0x1000 is passed as
   0x10000000. */
void PELTRA_SpeedLoopSetState_F16(F16 filterValue, F16 integralValue, F32 rampValue,
                                  PELTRA_SpeedLoopParams_F16 *params) {
  RUNDA_FilterMASetState_F16(filterValue, &params->speedFilter);
  /* Widened because the controller accumulates in 32 bits; storing the Q15 number unchanged would
     make the integral 65536 times too small. */
  params->speedController.integral = KORA_ConvertPU_F32F16(integralValue);
  params->speedController.prevError = 0;
  params->speedRamp.state = rampValue;
}
