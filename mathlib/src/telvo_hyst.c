/*
 * Two-level switch with memory: strictly between the thresholds, state keeps its last value.
 */
#include "telvo_hyst.h"

F32 TELVO_Hyst_F32(F32 x, TELVO_HystParams_F32 *params) {
  if (x <= params->lowerThreshold) params->state = params->lowValue;
  /* The second test wins where both hold, as with equal thresholds. */
  if (x >= params->upperThreshold) params->state = params->highValue;
  return params->state;
}

F16 TELVO_Hyst_F16(F16 x, TELVO_HystParams_F16 *params) {
  if (x <= params->lowerThreshold) params->state = params->lowValue;
  if (x >= params->upperThreshold) params->state = params->highValue;
  return params->state;
}
