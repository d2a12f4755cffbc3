#include "telvo_ramp.h"

#include "kora.h"

static F32 clamp32(F32 value, F32 lower, F32 upper) {
  if (value < lower) value = lower;
  return value < upper ? value : upper;
}

/* Away from zero by at most rampUp, toward zero by at most rampDown; a
 * target across zero counts as zero until the state gets there. With
 * non-negative rates the new state cannot leave the range; other rates wrap. */
F32 TELVO_Ramp_F32(F32 target, TELVO_RampParams_F32 *params) {
  F32 state = params->state;
  F32 step;
  if (state > 0) {
    F32 difference = KORA_SubSat_F32(target > 0 ? target : 0, state);
    step = clamp32(difference, KORA_NegSat_F32(params->rampDown), params->rampUp);
  } else if (state < 0) {
    F32 difference = KORA_SubSat_F32(target < 0 ? target : 0, state);
    step = clamp32(difference, KORA_NegSat_F32(params->rampUp), params->rampDown);
  } else {
    step = clamp32(target, KORA_NegSat_F32(params->rampUp), params->rampUp);
  }
  params->state = KORA_Add_F32(state, step);
  return params->state;
}

static F16 clamp16(F16 value, F16 lower, F16 upper) {
  if (value < lower) value = lower;
  return value < upper ? value : upper;
}

F16 TELVO_Ramp_F16(F16 target, TELVO_RampParams_F16 *params) {
  F16 state = params->state;
  F16 step;
  if (state > 0) {
    F16 difference = KORA_SubSat_F16(target > 0 ? target : 0, state);
    step = clamp16(difference, KORA_NegSat_F16(params->rampDown), params->rampUp);
  } else if (state < 0) {
    F16 difference = KORA_SubSat_F16(target < 0 ? target : 0, state);
    step = clamp16(difference, KORA_NegSat_F16(params->rampUp), params->rampDown);
  } else {
    step = clamp16(target, KORA_NegSat_F16(params->rampUp), params->rampUp);
  }
  params->state = KORA_Add_F16(state, step);
  return params->state;
}
