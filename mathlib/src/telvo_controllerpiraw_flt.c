#include "telvo_controllerpiraw.h"

#include "kora.h"

/* y = upperLimit unless y < upperLimit, then lowerLimit unless y >
 * lowerLimit: written as such, a NaN sum becomes upperLimit. */
FLT TELVO_ControllerPIrAW_FLT(FLT error, TELVO_ControllerPIrAWParams_FLT *params) {
  FLT output = KORA_VMac_FLT(params->cc1, error, params->cc2, params->prevError) + params->acc;
  if (!(output < params->upperLimit)) output = params->upperLimit;
  if (!(output > params->lowerLimit)) output = params->lowerLimit;
  params->acc = output;
  params->prevError = error;
  return output;
}

void TELVO_ControllerPIrAWInit_FLT(TELVO_ControllerPIrAWParams_FLT *params) {
  params->acc = 0.0f;
  params->prevError = 0.0f;
}

void TELVO_ControllerPIrAWSetState_FLT(FLT value, TELVO_ControllerPIrAWParams_FLT *params) {
  if (value > params->upperLimit) value = params->upperLimit;
  if (value < params->lowerLimit) value = params->lowerLimit;
  params->acc = value;
  params->prevError = 0.0f;
}
