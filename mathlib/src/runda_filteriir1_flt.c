/*
 * First-order recursive filter, one sample per call; params carries the previous input and output,
 * and Init clears only those.
 */
#include "runda_filteriir1.h"

FLT RUNDA_FilterIIR1_FLT(FLT x, RUNDA_FilterIIR1Params_FLT *params) {
  FLT y = (params->b0 * x + params->b1 * params->x1) - params->a1 * params->y1;
  params->x1 = x;
  params->y1 = y;
  return y;
}

void RUNDA_FilterIIR1Init_FLT(RUNDA_FilterIIR1Params_FLT *params) {
  params->x1 = 0.0f;
  params->y1 = 0.0f;
}
