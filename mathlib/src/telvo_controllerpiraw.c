/*
 * Runs recurrent PI steps with limits on the accumulator instead of the output. Each step sums in
 * the accumulator's scale, clamps the sum to limits brought into that scale, stores it and shifts
 * it left for output. Since the clamped value is also the state, no excess builds up for later
 * steps to undo.
 */
#include "telvo_controllerpiraw.h"

#include "telvo_controller_steps.h"

/* The limits come into the accumulator's scale; the upper bound is applied
 * first and the lower bound last. */
static F32 clamp_upper_then_lower(F32 value, F32 upper, F32 lower) {
  if (value > upper) value = upper;
  if (value < lower) value = lower;
  return value;
}

F32 TELVO_ControllerPIrAW_F32(F32 error, TELVO_ControllerPIrAWParams_F32 *params) {
  F32 sum = telvo_pir_sum_f32(params->acc, params->cc1, params->cc2, error, params->prevError);
  params->prevError = error;
  /* The shift rounds the limits down: upperLimit 7 with shift 2 caps acc at 1 and the output at 4. */
  params->acc = clamp_upper_then_lower(sum, OXLEN_Asr32(params->upperLimit, params->shift),
                                       OXLEN_Asr32(params->lowerLimit, params->shift));
  return KORA_ShLSat_F32(params->acc, params->shift);
}

F16 TELVO_ControllerPIrAW_F16(F16 error, TELVO_ControllerPIrAWParams_F16 *params) {
  F32 sum = telvo_pir_sum_f16(params->acc, params->cc1, params->cc2, error, params->prevError);
  params->prevError = error;
  /* For example, limit 1000 with shift 2 becomes 16384000; the output shift makes it 65536000,
     which is 1000 in the upper half. */
  params->acc = clamp_upper_then_lower(sum, telvo_pir_acc_of_f16(params->upperLimit, params->shift),
                                       telvo_pir_acc_of_f16(params->lowerLimit, params->shift));
  return KORA_RndSat_F16F32(KORA_ShLSat_F32(params->acc, params->shift));
}

void TELVO_ControllerPIrAWInit_F32(TELVO_ControllerPIrAWParams_F32 *params) {
  params->acc = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIrAWInit_F16(TELVO_ControllerPIrAWParams_F16 *params) {
  params->acc = 0;
  params->prevError = 0;
}

void TELVO_ControllerPIrAWSetState_F32(F32 value, TELVO_ControllerPIrAWParams_F32 *params) {
  value = clamp_upper_then_lower(value, params->upperLimit, params->lowerLimit);
  params->acc = OXLEN_Asr32(value, params->shift);
  params->prevError = 0;
}

void TELVO_ControllerPIrAWSetState_F16(F16 value, TELVO_ControllerPIrAWParams_F16 *params) {
  /* The cast loses nothing, as the result is one of three F16 values. */
  value = (F16)clamp_upper_then_lower(value, params->upperLimit, params->lowerLimit);
  params->acc = telvo_pir_acc_of_f16(value, params->shift);
  params->prevError = 0;
}
