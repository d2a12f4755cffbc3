/*
 * Runs one float PID step per call, with the integral, the filtered derivative and the previous
 * error kept in the caller's params. The integral is clamped to the limits before it enters the
 * output, and the summed output is then limited again, which sets limitFlag. Init clears the three
 * state values and SetState preloads the integral; neither touches limitFlag.
 */
#include "telvo_controllerpidpaw.h"

/* The upper tests come first; written so that a NaN lands on lowerLimit. */
FLT TELVO_ControllerPIDpAW_FLT(FLT error, TELVO_ControllerPIDpAWParams_FLT *params) {
  FLT integral = (params->prevError + error) * params->ki + params->integral;
  FLT output;
  if (integral >= params->upperLimit) {
    integral = params->upperLimit;
  } else if (!(integral > params->lowerLimit)) {
    integral = params->lowerLimit;
  }
  params->integral = integral;
  output = error * params->kp + integral;
  /* This still needs the previous call's error, so prevError is overwritten only afterwards. */
  params->derivative = params->derivative * params->derivFilter + (error * params->kd - params->prevError * params->kd);
  output = output + params->derivative;
  params->prevError = error;
  if (output >= params->upperLimit) {
    params->limitFlag = 1;
    return params->upperLimit;
  }
  if (output > params->lowerLimit) {
    params->limitFlag = 0;
    return output;
  }
  params->limitFlag = 1;
  return params->lowerLimit;
}

void TELVO_ControllerPIDpAWInit_FLT(TELVO_ControllerPIDpAWParams_FLT *params) {
  params->integral = 0.0f;
  params->derivative = 0.0f;
  params->prevError = 0.0f;
}

void TELVO_ControllerPIDpAWSetState_FLT(FLT value, TELVO_ControllerPIDpAWParams_FLT *params) {
  if (value > params->upperLimit) value = params->upperLimit;
  if (value < params->lowerLimit) value = params->lowerLimit;
  params->integral = value;
  params->derivative = 0.0f;
  params->prevError = 0.0f;
}
