#include "telvo_hyst.h"

/* A NaN fails both tests and keeps the state. */
FLT TELVO_Hyst_FLT(FLT x, TELVO_HystParams_FLT *params) {
  if (x <= params->lowerThreshold) params->state = params->lowValue;
  if (x >= params->upperThreshold) params->state = params->highValue;
  return params->state;
}
