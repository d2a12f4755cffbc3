/*
 * Runs PI steps in parallel form, without limits other than saturation. Each step adds a shifted
 * proportional product to an integral that has grown by both the new and the previous error. That
 * integral and the previous error persist in params, so they must be set before the first step.
 */
#include "telvo_controllerpip.h"

#include "telvo_controller_steps.h"

F32 TELVO_ControllerPIp_F32(F32 error, TELVO_ControllerPIpParams_F32 *params) {
  F32 proportional = KORA_ShBiSat_F32(KORA_MulSat_F32(params->kp, error), params->kpShift);
  params->integral = telvo_pip_integral_f32(params->integral, params->ki, params->kiShift, error, params->prevError);
  params->prevError = error;
  return KORA_AddSat_F32(proportional, params->integral);
}

F16 TELVO_ControllerPIp_F16(F16 error, TELVO_ControllerPIpParams_F16 *params) {
  F32 proportional = KORA_ShBiSat_F32(KORA_MulSat_F32F16F16(params->kp, error), params->kpShift);
  params->integral = telvo_pip_integral_f16(params->integral, params->ki, params->kiShift, error, params->prevError);
  params->prevError = error;
  /* The integral keeps its 32 bits; only the output is rounded to F16. */
  return KORA_RndSat_F16F32(KORA_AddSat_F32(proportional, params->integral));
}

void TELVO_ControllerPIpInit_F32(TELVO_ControllerPIpParams_F32 *params) {
  params->integral = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIpInit_F16(TELVO_ControllerPIpParams_F16 *params) {
  params->integral = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIpSetState_F32(F32 value, TELVO_ControllerPIpParams_F32 *params) {
  params->integral = value;
  /* With prevError cleared, the next step integrates its own error alone. */
  params->prevError = 0;
}

void TELVO_ControllerPIpSetState_F16(F16 value, TELVO_ControllerPIpParams_F16 *params) {
  params->integral = KORA_ConvertPU_F32F16(value);
  params->prevError = 0;
}
