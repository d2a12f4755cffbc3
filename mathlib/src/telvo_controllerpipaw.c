/*
 * Runs PI steps in parallel form whose integral and output are both held between lowerLimit and
 * upperLimit. Each step updates and clamps the integral, stores it, then adds the proportional
 * term and limits the sum, reporting in limitFlag whether a bound was reached. The integral and
 * the previous error carry over to the next call; Init clears them and SetState preloads the
 * integral, both leaving limitFlag alone.
 */
#include "telvo_controllerpipaw.h"

#include "telvo_controller_steps.h"

F32 TELVO_ControllerPIpAW_F32(F32 error, TELVO_ControllerPIpAWParams_F32 *params) {
  F32 proportional = KORA_ShBiSat_F32(KORA_MulSat_F32(params->kp, error), params->kpShift);
  F32 integral = telvo_pip_integral_f32(params->integral, params->ki, params->kiShift, error, params->prevError);
  F32 output;
  params->prevError = error;
  /* Clamping before the store stops the integral from growing while the output sits on a limit, so
     it can move back as soon as the error changes sign. */
  if (integral > params->upperLimit) {
    integral = params->upperLimit;
  } else if (integral < params->lowerLimit) {
    integral = params->lowerLimit;
  }
  params->integral = integral;
  output = KORA_AddSat_F32(proportional, integral);
  /* An output exactly on a limit also sets the flag. */
  if (output >= params->upperLimit) {
    params->limitFlag = 1;
    return params->upperLimit;
  }
  if (output <= params->lowerLimit) {
    params->limitFlag = 1;
    return params->lowerLimit;
  }
  params->limitFlag = 0;
  return output;
}

/* Here the upper bound comes first and the lower bound last, in the integral
 * clamp and in the output limit alike. */
F16 TELVO_ControllerPIpAW_F16(F16 error, TELVO_ControllerPIpAWParams_F16 *params) {
  F32 proportional = KORA_ShBiSat_F32(KORA_MulSat_F32F16F16(params->kp, error), params->kpShift);
  F32 integral = telvo_pip_integral_f16(params->integral, params->ki, params->kiShift, error, params->prevError);
  F32 upper = KORA_ConvertPU_F32F16(params->upperLimit);
  F32 lower = KORA_ConvertPU_F32F16(params->lowerLimit);
  F16 output;
  params->prevError = error;
  if (integral > upper) integral = upper;
  if (integral < lower) integral = lower;
  params->integral = integral;
  output = KORA_RndSat_F16F32(KORA_AddSat_F32(proportional, integral));
  params->limitFlag = 0;
  if (output >= params->upperLimit) {
    output = params->upperLimit;
    params->limitFlag = 1;
  }
  /* Not an else branch: with upperLimit 100, lowerLimit 200 and output 150, the first test gives
     100 and this one 200, where the F32 step would return 100. */
  if (output <= params->lowerLimit) {
    output = params->lowerLimit;
    params->limitFlag = 1;
  }
  return output;
}

void TELVO_ControllerPIpAWInit_F32(TELVO_ControllerPIpAWParams_F32 *params) {
  params->integral = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIpAWInit_F16(TELVO_ControllerPIpAWParams_F16 *params) {
  params->integral = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIpAWSetState_F32(F32 value, TELVO_ControllerPIpAWParams_F32 *params) {
  if (value > params->upperLimit) value = params->upperLimit;
  if (value < params->lowerLimit) value = params->lowerLimit;
  params->integral = value;
  params->prevError = 0;
}

void TELVO_ControllerPIpAWSetState_F16(F16 value, TELVO_ControllerPIpAWParams_F16 *params) {
  if (value > params->upperLimit) value = params->upperLimit;
  if (value < params->lowerLimit) value = params->lowerLimit;
  params->integral = KORA_ConvertPU_F32F16(value);
  params->prevError = 0;
}
