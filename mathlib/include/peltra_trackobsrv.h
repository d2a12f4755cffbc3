/* Angle tracking observer: a recurrent PI controller turns an angle error
 * into a speed estimate (bounded by its limits), a trapezoidal integrator
 * turns the speed into an angle estimate. */
#ifndef PELTRA_TRACKOBSRV_H
#define PELTRA_TRACKOBSRV_H

#include "oxlen_types.h"
#include "telvo_controllerpiraw.h"
#include "telvo_integratortr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PELTRA_TrackObsrvParams_F32 {
  TELVO_ControllerPIrAWParams_F32 angleController;
  TELVO_IntegratorTRParams_F32 angleIntegrator;
} PELTRA_TrackObsrvParams_F32;

typedef struct PELTRA_TrackObsrvParams_F16 {
  TELVO_ControllerPIrAWParams_F16 angleController;
  TELVO_IntegratorTRParams_F16 angleIntegrator;
} PELTRA_TrackObsrvParams_F16;

typedef struct PELTRA_TrackObsrvParams_FLT {
  TELVO_ControllerPIrAWParams_FLT angleController;
  TELVO_IntegratorTRParams_FLT angleIntegrator;
} PELTRA_TrackObsrvParams_FLT;

/* The fixed-point angle wraps with the integrator's accumulator. The float
 * angle is brought back into [-pi, pi] by one turn per call, in the
 * integrator's accumulator too. */
void PELTRA_TrackObsrv_F32(F32 angleError, F32 *angle, F32 *speed, PELTRA_TrackObsrvParams_F32 *params);
void PELTRA_TrackObsrv_F16(F16 angleError, F16 *angle, F16 *speed, PELTRA_TrackObsrvParams_F16 *params);
void PELTRA_TrackObsrv_FLT(FLT angleError, FLT *angle, FLT *speed, PELTRA_TrackObsrvParams_FLT *params);

/* Clears the controller's acc and prevError and the integrator's acc and
 * prevInput. */
void PELTRA_TrackObsrvInit_F32(PELTRA_TrackObsrvParams_F32 *params);
void PELTRA_TrackObsrvInit_F16(PELTRA_TrackObsrvParams_F16 *params);
void PELTRA_TrackObsrvInit_FLT(PELTRA_TrackObsrvParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
