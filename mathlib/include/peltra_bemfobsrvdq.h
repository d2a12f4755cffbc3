/* Back-EMF observer in the estimated d/q frame of a permanent-magnet
 * synchronous motor: a discrete model of the motor currents runs beside the
 * measured ones, one recurrent PI controller per axis drives their difference
 * to zero, and the controllers' outputs are the back-EMF estimates. The
 * result is the angle error of the estimated frame, -atan(Ed / Eq). */
#ifndef PELTRA_BEMFOBSRVDQ_H
#define PELTRA_BEMFOBSRVDQ_H

#include <stdint.h>

#include "oxlen_types.h"
#include "telvo_controllerpiraw.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The model state of an axis is a signed 48-bit value: high x 2^32 + low,
 * low read as unsigned. modelShift shifts the model inputs (positive: left,
 * negative: arithmetic right). */
typedef struct PELTRA_BemfObsrvDQParams_F32 {
  F32 emfD;
  F32 emfQ;
  F32 currentEstD;
  F32 currentEstQ;
  TELVO_ControllerPIrAWParams_F32 controllerD;
  TELVO_ControllerPIrAWParams_F32 controllerQ;
  int32_t modelStateDLow;
  int32_t modelStateQLow;
  int16_t modelStateDHigh;
  int16_t modelStateQHigh;
  F32 iGain;
  F32 uGain;
  F32 wiGain;
  F32 eGain;
  int16_t modelShift;
} PELTRA_BemfObsrvDQParams_F32;

/* The modelled currents are held in Q31. */
typedef struct PELTRA_BemfObsrvDQParams_F16 {
  F16 emfD;
  F16 emfQ;
  F32 currentEstD;
  F32 currentEstQ;
  TELVO_ControllerPIrAWParams_F16 controllerD;
  TELVO_ControllerPIrAWParams_F16 controllerQ;
  int32_t modelStateDLow;
  int32_t modelStateQLow;
  int16_t modelStateDHigh;
  int16_t modelStateQHigh;
  F16 iGain;
  F16 uGain;
  F16 wiGain;
  F16 eGain;
  int16_t modelShift;
} PELTRA_BemfObsrvDQParams_F16;

typedef struct PELTRA_BemfObsrvDQParams_FLT {
  FLT emfD;
  FLT emfQ;
  FLT currentEstD;
  FLT currentEstQ;
  TELVO_ControllerPIrAWParams_FLT controllerD;
  TELVO_ControllerPIrAWParams_FLT controllerQ;
  FLT modelStateD;
  FLT modelStateQ;
  FLT iGain;
  FLT uGain;
  FLT wiGain;
  FLT eGain;
} PELTRA_BemfObsrvDQParams_FLT;

/* Returns the angle error (0 when Eq is 0) and writes emfD, emfQ and the
 * state. The fixed-point angle error stays within about +-pi/4. */
F32 PELTRA_BemfObsrvDQ_F32(const OXLEN_Vector2_F32 *current, const OXLEN_Vector2_F32 *voltage, F32 speed, F32 angle,
                           PELTRA_BemfObsrvDQParams_F32 *params);
F16 PELTRA_BemfObsrvDQ_F16(const OXLEN_Vector2_F16 *current, const OXLEN_Vector2_F16 *voltage, F16 speed, F16 angle,
                           PELTRA_BemfObsrvDQParams_F16 *params);
FLT PELTRA_BemfObsrvDQ_FLT(const OXLEN_Vector2_FLT *current, const OXLEN_Vector2_FLT *voltage, FLT speed, FLT angle,
                           PELTRA_BemfObsrvDQParams_FLT *params);

/* Clears the modelled currents, both controllers' acc and prevError and the
 * model state; emfD, emfQ, gains, limits and shifts stay. */
void PELTRA_BemfObsrvDQInit_F32(PELTRA_BemfObsrvDQParams_F32 *params);
void PELTRA_BemfObsrvDQInit_F16(PELTRA_BemfObsrvDQParams_F16 *params);
void PELTRA_BemfObsrvDQInit_FLT(PELTRA_BemfObsrvDQParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
