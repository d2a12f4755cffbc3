/*
 * Runs a float recurrent PI step whose accumulator is itself the output, so there is no shift and
 * SetState can store the wanted output as it is.
 */
#include "telvo_controllerpir.h"

#include "kora.h"

FLT TELVO_ControllerPIr_FLT(FLT error, TELVO_ControllerPIrParams_FLT *params) {
  params->acc = KORA_VMac_FLT(params->cc1, error, params->cc2, params->prevError) + params->acc;
  params->prevError = error;
  return params->acc;
}

void TELVO_ControllerPIrInit_FLT(TELVO_ControllerPIrParams_FLT *params) {
  params->acc = 0.0f;
  params->prevError = 0.0f;
}

void TELVO_ControllerPIrSetState_FLT(FLT value, TELVO_ControllerPIrParams_FLT *params) {
  params->acc = value;
  params->prevError = 0.0f;
}
