/* The target builds' float ramp: the steps of the fixed-point forms. */
#include "telvo_ramp.h"

/* A NaN value fails both tests and becomes upper. */
static FLT clamp(FLT value, FLT lower, FLT upper) {
  if (value < lower) value = lower;
  return value < upper ? value : upper;
}

FLT TELVO_Ramp_FLT(FLT target, TELVO_RampParams_FLT *params) {
  FLT state = params->state;
  FLT step;
  if (state > 0.0f) {
    /* A target across zero stops at zero: state 0.5, target -1 and rampDown 0.7 give the step
       -0.5. */
    step = clamp((target > 0.0f ? target : 0.0f) - state, -params->rampDown, params->rampUp);
  } else if (state < 0.0f) {
    /* Below zero the rates swap, since rising there shrinks the magnitude. */
    step = clamp((target < 0.0f ? target : 0.0f) - state, -params->rampUp, params->rampDown);
  } else {
    step = clamp(target, -params->rampUp, params->rampUp);
  }
  params->state = state + step;
  return params->state;
}
