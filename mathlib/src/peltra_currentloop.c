/*
 * Controls the d and q currents with two PI controllers that share one voltage limit, the DC-bus
 * voltage over sqrt 3. The d axis runs first and may use the whole limit; the q axis gets what is
 * left of the circle, sqrt(limit^2 - Ud^2). Both limits are rewritten on each call, while the
 * controller states persist. The currents are read through currentReq and currentMeas, which the
 * caller must point at valid records, as Init does not set them.
 */
#include "peltra_currentloop.h"

#include "kora.h"
#include "telvo_sqrt.h"

/* 1/sqrt 3 in Q31 and Q15. */
#define PELTRA_INV_SQRT3_F32 ((F32)0x49E69D16)
#define PELTRA_INV_SQRT3_F16 18919

/* |L| <= 0x49E69D16, so -L cannot overflow. */
void PELTRA_CurrentLoop_F32(F32 dcBusVoltage, OXLEN_Vector2_F32 *voltageCmd, PELTRA_CurrentLoopParams_F32 *params) {
  /* A bus voltage of 0.5 gives a limit of about 0.289; if Ud is then 0.2, the q limit is
     sqrt(0.0833 - 0.04), about 0.208. The voltage must not be negative, or upperLimit falls below
     lowerLimit. */
  F32 limitD = KORA_Mul_F32(dcBusVoltage, PELTRA_INV_SQRT3_F32);
  F32 voltageD, limitQ;
  params->controllerD.upperLimit = limitD;
  params->controllerD.lowerLimit = -limitD;
  voltageD = TELVO_ControllerPIrAW_F32(KORA_SubSat_F32(params->currentReq->first, params->currentMeas->first),
                                       &params->controllerD);
  voltageCmd->first = voltageD;
  /* This needs the finished d voltage. Should rounding leave the difference negative, the root is
     0 and so are both q limits. */
  limitQ = TELVO_Sqrt_F32(KORA_SubSat_F32(KORA_Mul_F32(limitD, limitD), KORA_MulSat_F32(voltageD, voltageD)));
  params->controllerQ.upperLimit = limitQ;
  params->controllerQ.lowerLimit = -limitQ;
  voltageCmd->second = TELVO_ControllerPIrAW_F32(
      KORA_SubSat_F32(params->currentReq->second, params->currentMeas->second), &params->controllerQ);
}

void PELTRA_CurrentLoop_F16(F16 dcBusVoltage, OXLEN_Vector2_F16 *voltageCmd, PELTRA_CurrentLoopParams_F16 *params) {
  int32_t limitD = OXLEN_Asr32((int32_t)dcBusVoltage * PELTRA_INV_SQRT3_F16, 15);
  F16 voltageD, limitQ;
  params->controllerD.upperLimit = (F16)limitD;
  params->controllerD.lowerLimit = (F16)-limitD;
  voltageD = TELVO_ControllerPIrAW_F16(KORA_SubSat_F16(params->currentReq->first, params->currentMeas->first),
                                       &params->controllerD);
  voltageCmd->first = voltageD;
  limitQ = TELVO_Sqrt_F16(OXLEN_Sat16(OXLEN_Asr32(limitD * limitD, 15) - KORA_MulSat_F16(voltageD, voltageD)));
  params->controllerQ.upperLimit = limitQ;
  params->controllerQ.lowerLimit = (F16)-limitQ;
  voltageCmd->second = TELVO_ControllerPIrAW_F16(
      KORA_SubSat_F16(params->currentReq->second, params->currentMeas->second), &params->controllerQ);
}

void PELTRA_CurrentLoopInit_F32(PELTRA_CurrentLoopParams_F32 *params) {
  TELVO_ControllerPIrAWInit_F32(&params->controllerD);
  TELVO_ControllerPIrAWInit_F32(&params->controllerQ);
}

void PELTRA_CurrentLoopInit_F16(PELTRA_CurrentLoopParams_F16 *params) {
  TELVO_ControllerPIrAWInit_F16(&params->controllerD);
  TELVO_ControllerPIrAWInit_F16(&params->controllerQ);
}

/* The controllers' own SetState would clamp to the limits, which the next
 * call rewrites anyway. */
void PELTRA_CurrentLoopSetState_F32(F32 voltageD, F32 voltageQ, PELTRA_CurrentLoopParams_F32 *params) {
  /* The accumulator holds the voltage divided by 2^shift: 0x40000000 with shift 2 is stored as
     0x10000000. */
  params->controllerD.acc = OXLEN_Asr32(voltageD, params->controllerD.shift);
  params->controllerD.prevError = 0;
  params->controllerQ.acc = OXLEN_Asr32(voltageQ, params->controllerQ.shift);
  params->controllerQ.prevError = 0;
}

void PELTRA_CurrentLoopSetState_F16(F16 voltageD, F16 voltageQ, PELTRA_CurrentLoopParams_F16 *params) {
  /* The Q15 voltage is widened to Q31 before the shift, so its low bits are not lost first. */
  params->controllerD.acc = OXLEN_Asr32(KORA_ConvertPU_F32F16(voltageD), params->controllerD.shift);
  params->controllerD.prevError = 0;
  params->controllerQ.acc = OXLEN_Asr32(KORA_ConvertPU_F32F16(voltageQ), params->controllerQ.shift);
  params->controllerQ.prevError = 0;
}
