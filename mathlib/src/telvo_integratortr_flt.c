/*
 * Float trapezoidal integrator: a constant input x adds 2 x gain per call.
 */
#include "telvo_integratortr.h"

FLT TELVO_IntegratorTR_FLT(FLT x, TELVO_IntegratorTRParams_FLT *params) {
  params->acc = (x + params->prevInput) * params->gain + params->acc;
  params->prevInput = x;
  return params->acc;
}
