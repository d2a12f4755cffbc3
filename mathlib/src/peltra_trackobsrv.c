/*
 * Tracks an angle in fixed point: a controller turns the caller's angle error into a speed, and an
 * integrator turns that speed into the angle. Both keep their state in params, so the functions
 * must be called at a steady rate.
 */
#include "peltra_trackobsrv.h"

void PELTRA_TrackObsrv_F32(F32 angleError, F32 *angle, F32 *speed, PELTRA_TrackObsrvParams_F32 *params) {
  F32 w = TELVO_ControllerPIrAW_F32(angleError, &params->angleController);
  *speed = w;
  *angle = TELVO_IntegratorTR_F32(w, &params->angleIntegrator);
}

void PELTRA_TrackObsrv_F16(F16 angleError, F16 *angle, F16 *speed, PELTRA_TrackObsrvParams_F16 *params) {
  F16 w = TELVO_ControllerPIrAW_F16(angleError, &params->angleController);
  *speed = w;
  *angle = TELVO_IntegratorTR_F16(w, &params->angleIntegrator);
}

void PELTRA_TrackObsrvInit_F32(PELTRA_TrackObsrvParams_F32 *params) {
  TELVO_ControllerPIrAWInit_F32(&params->angleController);
  /* The angle restarts at zero, with no earlier speed left in prevInput. */
  params->angleIntegrator.acc = 0;
  params->angleIntegrator.prevInput = 0;
}

void PELTRA_TrackObsrvInit_F16(PELTRA_TrackObsrvParams_F16 *params) {
  TELVO_ControllerPIrAWInit_F16(&params->angleController);
  params->angleIntegrator.acc = 0;
  params->angleIntegrator.prevInput = 0;
}
