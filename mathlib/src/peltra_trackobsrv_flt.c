/*
 * Single-precision angle tracking, with the integrated angle brought back towards the range -pi to
 * pi.
 */
#include "peltra_trackobsrv.h"

/* pi (0x40490FDB) and 2 pi (0x40C90FDB). */
#define PELTRA_PI_FLT 0x1.921fb6p+1f
#define PELTRA_TWO_PI_FLT 0x1.921fb6p+2f

void PELTRA_TrackObsrv_FLT(FLT angleError, FLT *angle, FLT *speed, PELTRA_TrackObsrvParams_FLT *params) {
  FLT w = TELVO_ControllerPIrAW_FLT(angleError, &params->angleController);
  FLT theta;
  *speed = w;
  theta = TELVO_IntegratorTR_FLT(w, &params->angleIntegrator);
  /* An angle of 3.2 becomes about -3.083. The wrapped value is also written to acc, so the next
     call continues from it. One turn at most is removed per call. */
  if (theta > PELTRA_PI_FLT) {
    theta -= PELTRA_TWO_PI_FLT;
    params->angleIntegrator.acc = theta;
  } else if (theta < -PELTRA_PI_FLT) {
    theta += PELTRA_TWO_PI_FLT;
    params->angleIntegrator.acc = theta;
  }
  *angle = theta;
}

void PELTRA_TrackObsrvInit_FLT(PELTRA_TrackObsrvParams_FLT *params) {
  TELVO_ControllerPIrAWInit_FLT(&params->angleController);
  params->angleIntegrator.acc = 0.0f;
  params->angleIntegrator.prevInput = 0.0f;
}
