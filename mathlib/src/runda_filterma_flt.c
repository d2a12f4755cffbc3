/*
 * Recursive smoothing in which acc keeps the last output less its windowFactor share, ready for
 * the next input.
 */
#include "runda_filterma.h"

FLT RUNDA_FilterMA_FLT(FLT x, RUNDA_FilterMAParams_FLT *params) {
  FLT y = params->windowFactor * x + params->acc;
  params->acc = y - params->windowFactor * y;
  return y;
}

void RUNDA_FilterMAInit_FLT(RUNDA_FilterMAParams_FLT *params) { params->acc = 0.0f; }

/* With windowFactor 0.25 and value 8, acc becomes 6, and an input of 8 then gives 2 + 6 = 8. */
void RUNDA_FilterMASetState_FLT(FLT value, RUNDA_FilterMAParams_FLT *params) {
  params->acc = value - params->windowFactor * value;
}
