/*
 * Second-order recursive filter, one sample per call; params carries the last two inputs and
 * outputs between calls.
 */
#include "runda_filteriir2.h"

/* Accumulated left to right. */
FLT RUNDA_FilterIIR2_FLT(FLT x, RUNDA_FilterIIR2Params_FLT *params) {
  FLT y = params->b0 * x + params->b1 * params->x1 + params->b2 * params->x2 - params->a1 * params->y1 -
          params->a2 * params->y2;
  /* The older slots fill first; storing x in x1 earlier would lose the previous input. */
  params->x2 = params->x1;
  params->x1 = x;
  params->y2 = params->y1;
  params->y1 = y;
  return y;
}

void RUNDA_FilterIIR2Init_FLT(RUNDA_FilterIIR2Params_FLT *params) {
  params->x1 = 0.0f;
  params->x2 = 0.0f;
  params->y1 = 0.0f;
  params->y2 = 0.0f;
}
