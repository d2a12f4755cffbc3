/*
 * Runs a float PI step without limits, in which prevError makes every error enter the integral
 * twice, in its own step and in the next one.
 */
#include "telvo_controllerpip.h"

FLT TELVO_ControllerPIp_FLT(FLT error, TELVO_ControllerPIpParams_FLT *params) {
  params->integral = (error + params->prevError) * params->ki + params->integral;
  params->prevError = error;
  return params->kp * error + params->integral;
}

void TELVO_ControllerPIpInit_FLT(TELVO_ControllerPIpParams_FLT *params) {
  params->integral = 0.0f;
  params->prevError = 0.0f;
}

void TELVO_ControllerPIpSetState_FLT(FLT value, TELVO_ControllerPIpParams_FLT *params) {
  params->integral = value;
  params->prevError = 0.0f;
}
