/*
 * Runs a float PI step that clamps the integral before storing it and then limits the output. The
 * stored integral therefore stays within the limits, whatever the proportional term adds. Init and
 * SetState prepare the integral and the previous error, and only the step writes limitFlag.
 */
#include "telvo_controllerpipaw.h"

/* The comparisons are written so that a NaN integral or output lands on
 * lowerLimit. */
FLT TELVO_ControllerPIpAW_FLT(FLT error, TELVO_ControllerPIpAWParams_FLT *params) {
  FLT integral = (error + params->prevError) * params->ki + params->integral;
  FLT output;
  if (integral >= params->upperLimit) {
    integral = params->upperLimit;
  } else if (!(integral > params->lowerLimit)) {
    integral = params->lowerLimit;
  }
  params->integral = integral;
  output = params->kp * error + integral;
  /* A NaN error is stored too, so the next call's integral also lands on lowerLimit. */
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

void TELVO_ControllerPIpAWInit_FLT(TELVO_ControllerPIpAWParams_FLT *params) {
  params->integral = 0.0f;
  params->prevError = 0.0f;
}

void TELVO_ControllerPIpAWSetState_FLT(FLT value, TELVO_ControllerPIpAWParams_FLT *params) {
  if (value > params->upperLimit) value = params->upperLimit;
  if (value < params->lowerLimit) value = params->lowerLimit;
  params->integral = value;
  params->prevError = 0.0f;
}
