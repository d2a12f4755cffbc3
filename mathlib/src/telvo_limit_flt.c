#include "telvo_limit.h"

/* The comparisons are chosen for NaN: it fails every test, so it ends on
 * lowerLimit in the lower clamps and passes the upper one unchanged. */

FLT TELVO_Limit_FLT(FLT x, const TELVO_LimitParams_FLT *params) {
  if (x > params->upperLimit) return params->upperLimit;
  return x >= params->lowerLimit ? x : params->lowerLimit;
}

FLT TELVO_LowerLimit_FLT(FLT x, const TELVO_LowerLimitParams_FLT *params) {
  return x >= params->lowerLimit ? x : params->lowerLimit;
}

FLT TELVO_UpperLimit_FLT(FLT x, const TELVO_UpperLimitParams_FLT *params) {
  return x > params->upperLimit ? params->upperLimit : x;
}
