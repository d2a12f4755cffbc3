/*
 * Clamps a fixed-point value to both limits or to one; the functions keep no state and only read
 * their parameters.
 */
#include "telvo_limit.h"

F32 TELVO_Limit_F32(F32 x, const TELVO_LimitParams_F32 *params) {
  /* The upper limit is tested first, which matters if the limits cross: with lowerLimit 5 and
     upperLimit 3, x = 4 gives 3 but x = 2 gives 5. */
  if (x > params->upperLimit) return params->upperLimit;
  return x >= params->lowerLimit ? x : params->lowerLimit;
}

F16 TELVO_Limit_F16(F16 x, const TELVO_LimitParams_F16 *params) {
  if (x > params->upperLimit) return params->upperLimit;
  return x >= params->lowerLimit ? x : params->lowerLimit;
}

F32 TELVO_LowerLimit_F32(F32 x, const TELVO_LowerLimitParams_F32 *params) {
  return x >= params->lowerLimit ? x : params->lowerLimit;
}

F16 TELVO_LowerLimit_F16(F16 x, const TELVO_LowerLimitParams_F16 *params) {
  return x >= params->lowerLimit ? x : params->lowerLimit;
}

F32 TELVO_UpperLimit_F32(F32 x, const TELVO_UpperLimitParams_F32 *params) {
  return x <= params->upperLimit ? x : params->upperLimit;
}

F16 TELVO_UpperLimit_F16(F16 x, const TELVO_UpperLimitParams_F16 *params) {
  return x <= params->upperLimit ? x : params->upperLimit;
}
