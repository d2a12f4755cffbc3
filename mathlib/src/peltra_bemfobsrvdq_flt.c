/*
 * Runs the back-EMF observer in floating point, in the same order as the fixed-point form, but the
 * current estimates are not clamped and Ed / Eq reaches the arctangent without being limited to
 * +-1.
 */
#include "peltra_bemfobsrvdq.h"

#include "telvo_atan.h"
#include "telvo_sincos.h"
#include "voska_park.h"

FLT PELTRA_BemfObsrvDQ_FLT(const OXLEN_Vector2_FLT *current, const OXLEN_Vector2_FLT *voltage, FLT speed, FLT angle,
                           PELTRA_BemfObsrvDQParams_FLT *params) {
  OXLEN_Vector2_FLT sc, i, u;
  FLT ed, eq, k, xd, xq;
  TELVO_SinCos_FLT(angle, &sc, &flttelvoSinCosCoef);
  VOSKA_Park_FLT(&i, &sc, current);
  VOSKA_Park_FLT(&u, &sc, voltage);
  ed = TELVO_ControllerPIrAW_FLT(i.first - params->currentEstD, &params->controllerD);
  eq = TELVO_ControllerPIrAW_FLT(i.second - params->currentEstQ, &params->controllerQ);
  params->emfD = ed;
  params->emfQ = eq;
  k = speed * params->wiGain;
  xd = params->uGain * u.first + (params->eGain * ed + k * i.second);
  xq = params->uGain * u.second + (params->eGain * eq - k * i.first);
  /* The stored previous input is needed here, so modelStateD is replaced only afterwards. With
     iGain 0.9, an old estimate of 1.0 and inputs 0.05 and 0.03, the new estimate is 0.98. */
  params->currentEstD = params->iGain * params->currentEstD + (xd + params->modelStateD);
  params->modelStateD = xd;
  params->currentEstQ = params->iGain * params->currentEstQ + (xq + params->modelStateQ);
  params->modelStateQ = xq;
  /* Eq = 0 or NaN gives no angle error. */
  if (eq > 0.0f || eq < 0.0f) return -TELVO_Atan_FLT(ed / eq, &flttelvoAtanCoef);
  return 0.0f;
}

void PELTRA_BemfObsrvDQInit_FLT(PELTRA_BemfObsrvDQParams_FLT *params) {
  params->currentEstD = 0.0f;
  params->currentEstQ = 0.0f;
  TELVO_ControllerPIrAWInit_FLT(&params->controllerD);
  TELVO_ControllerPIrAWInit_FLT(&params->controllerQ);
  params->modelStateD = 0.0f;
  params->modelStateQ = 0.0f;
}
