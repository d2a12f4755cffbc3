/*
 * Single-precision speed loop that writes the speed controller's output to the q current command
 * and leaves d to the caller. The ramp, filter and controller states in params carry over from
 * call to call.
 */
#include "peltra_speedloop.h"

#include "peltra_speed_step.h"

void PELTRA_SpeedLoop_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                          PELTRA_SpeedLoopParams_FLT *params) {
  currentCmd->second =
      peltra_speed_step_flt(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController)
          .output;
}

/* Has the same effect on state and on the q command as the plain form, so a build can switch
   between them without changing the control result. */
void PELTRA_SpeedLoopDebug_FLT(FLT speedCmd, FLT speedMeas, OXLEN_Vector2_FLT *currentCmd,
                               PELTRA_SpeedLoopParams_FLT *params) {
  peltra_speed_trace_flt t =
      peltra_speed_step_flt(speedCmd, speedMeas, &params->speedRamp, &params->speedFilter, &params->speedController);
  params->debugSpeedReq = t.req;
  params->debugSpeedFilt = t.filt;
  params->debugSpeedError = t.error;
  currentCmd->second = t.output;
}

void PELTRA_SpeedLoopInit_FLT(PELTRA_SpeedLoopParams_FLT *params) {
  RUNDA_FilterMAInit_FLT(&params->speedFilter);
  TELVO_ControllerPIpAWInit_FLT(&params->speedController);
  params->speedRamp.state = 0.0f;
}

/* Use the same speed for filterValue and rampValue to start with no speed error when the
   measurement agrees; integralValue then sets the starting q command. */
void PELTRA_SpeedLoopSetState_FLT(FLT filterValue, FLT integralValue, FLT rampValue,
                                  PELTRA_SpeedLoopParams_FLT *params) {
  RUNDA_FilterMASetState_FLT(filterValue, &params->speedFilter);
  params->speedController.integral = integralValue;
  params->speedController.prevError = 0.0f;
  params->speedRamp.state = rampValue;
}
