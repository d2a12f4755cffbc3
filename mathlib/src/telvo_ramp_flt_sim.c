/* The simulation blocks' float ramp: symmetric about the state, rising steps
 * limited by rampUp and falling ones by rampDown whatever the sign. */
#include "telvo_ramp.h"

FLT TELVO_Ramp_FLT(FLT target, TELVO_RampParams_FLT *params) {
  FLT state = params->state;
  FLT rising = state + params->rampUp;
  FLT falling = state - params->rampDown;
  FLT next = target < rising ? target : rising;
  params->state = next > falling ? next : falling;
  return params->state;
}
