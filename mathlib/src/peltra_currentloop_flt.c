#include "peltra_currentloop.h"

#include "telvo_fsqrt.h"

/* 1/sqrt 3 (0x3F13CD3A). */
#define PELTRA_INV_SQRT3_FLT 0x1.279a74p-1f

/* With Ud at its limit L the two rounded squares may differ in the wrong
 * direction; the root of that negative difference would be a NaN that the
 * q controller keeps for good. It counts as no voltage left (so does a NaN). */
static FLT remaining_voltage(FLT limitD, FLT voltageD) {
  FLT squared = limitD * limitD - voltageD * voltageD;
  return squared > 0.0f ? telvo_fsqrt(squared) : 0.0f;
}

void PELTRA_CurrentLoop_FLT(FLT dcBusVoltage, OXLEN_Vector2_FLT *voltageCmd, PELTRA_CurrentLoopParams_FLT *params) {
  FLT limitD = dcBusVoltage * PELTRA_INV_SQRT3_FLT;
  FLT voltageD, limitQ;
  params->controllerD.upperLimit = limitD;
  params->controllerD.lowerLimit = -limitD;
  voltageD = TELVO_ControllerPIrAW_FLT(params->currentReq->first - params->currentMeas->first, &params->controllerD);
  voltageCmd->first = voltageD;
  limitQ = remaining_voltage(limitD, voltageD);
  params->controllerQ.upperLimit = limitQ;
  params->controllerQ.lowerLimit = -limitQ;
  voltageCmd->second =
      TELVO_ControllerPIrAW_FLT(params->currentReq->second - params->currentMeas->second, &params->controllerQ);
}

void PELTRA_CurrentLoopInit_FLT(PELTRA_CurrentLoopParams_FLT *params) {
  TELVO_ControllerPIrAWInit_FLT(&params->controllerD);
  TELVO_ControllerPIrAWInit_FLT(&params->controllerQ);
}

void PELTRA_CurrentLoopSetState_FLT(FLT voltageD, FLT voltageQ, PELTRA_CurrentLoopParams_FLT *params) {
  params->controllerD.acc = voltageD;
  params->controllerD.prevError = 0.0f;
  params->controllerQ.acc = voltageQ;
  params->controllerQ.prevError = 0.0f;
}
