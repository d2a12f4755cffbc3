/*
 * Runs PI steps in recurrent form, where one accumulator holds the whole controller output at a
 * reduced scale. Each step adds the weighted new and previous errors to it and shifts the result
 * left for output. SetState applies the opposite shift.
 */
#include "telvo_controllerpir.h"

#include "telvo_controller_steps.h"

F32 TELVO_ControllerPIr_F32(F32 error, TELVO_ControllerPIrParams_F32 *params) {
  params->acc = telvo_pir_sum_f32(params->acc, params->cc1, params->cc2, error, params->prevError);
  params->prevError = error;
  return KORA_ShLSat_F32(params->acc, params->shift);
}

F16 TELVO_ControllerPIr_F16(F16 error, TELVO_ControllerPIrParams_F16 *params) {
  params->acc = telvo_pir_sum_f16(params->acc, params->cc1, params->cc2, error, params->prevError);
  params->prevError = error;
  return KORA_RndSat_F16F32(KORA_ShLSat_F32(params->acc, params->shift));
}

void TELVO_ControllerPIrInit_F32(TELVO_ControllerPIrParams_F32 *params) {
  params->acc = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIrInit_F16(TELVO_ControllerPIrParams_F16 *params) {
  params->acc = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIrSetState_F32(F32 value, TELVO_ControllerPIrParams_F32 *params) {
  /* The low bits are lost: value 7 with shift 2 is stored as 1, which stands for 4. */
  params->acc = OXLEN_Asr32(value, params->shift);
  params->prevError = 0;
}

void TELVO_ControllerPIrSetState_F16(F16 value, TELVO_ControllerPIrParams_F16 *params) {
  params->acc = telvo_pir_acc_of_f16(value, params->shift);
  params->prevError = 0;
}
