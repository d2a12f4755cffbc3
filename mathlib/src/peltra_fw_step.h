/* The field-weakening step shared by PELTRA_FW and PELTRA_FWSpeedLoop: the
 * voltage margin and the q-current error, filtered, drive the controller
 * whose output u is the field-weakening angle; the current amplitude I is
 * split into d = |I| sin u and q = I cos u (as the cosine and sine of
 * pi/2 - u). */
#ifndef PELTRA_FW_STEP_H
#define PELTRA_FW_STEP_H

#include "kora.h"
#include "runda_filterma.h"
#include "telvo_controllerpipaw.h"
#include "telvo_sincos.h"

typedef struct peltra_fw_trace_f32 {
  F32 iqErr, iqErrSigned, uqMargin, fwError, fwErrorFilt, fwAngle, sine, cosine;
} peltra_fw_trace_f32;

typedef struct peltra_fw_trace_f16 {
  F16 iqErr, iqErrSigned, uqMargin, fwError, fwErrorFilt, fwAngle, sine, cosine;
} peltra_fw_trace_f16;

typedef struct peltra_fw_trace_flt {
  FLT iqErr, iqErrSigned, uqMargin, fwError, fwErrorFilt, fwAngle, sine, cosine;
} peltra_fw_trace_flt;

/* pi/2 in the angle scale of F32 and F16, and in radians (0x3FC90FDB). */
#define PELTRA_HALF_PI_F32 ((F32)0x40000000)
#define PELTRA_HALF_PI_F16 0x4000
#define PELTRA_HALF_PI_FLT 0x1.921fb6p+0f

/* The vector's q component is the command of the previous call: it is read
 * before both components are overwritten. */
static inline peltra_fw_trace_f32 peltra_fw_step_f32(F32 amplitude, F32 speed, OXLEN_Vector2_F32 *currentCmd,
                                                     RUNDA_FilterMAParams_F32 *filter,
                                                     TELVO_ControllerPIpAWParams_F32 *controller, const F32 *iqFbck,
                                                     const F32 *uqReq, const F32 *uqLim) {
  peltra_fw_trace_f32 t;
  OXLEN_Vector2_F32 sc;
  t.iqErr = KORA_SubSat_F32(currentCmd->second, *iqFbck);
  t.iqErrSigned = speed < 0 ? KORA_NegSat_F32(t.iqErr) : t.iqErr;
  t.uqMargin = KORA_SubSat_F32(*uqLim, KORA_AbsSat_F32(*uqReq));
  t.fwError = KORA_SubSat_F32(t.uqMargin, t.iqErrSigned);
  t.fwErrorFilt = RUNDA_FilterMA_F32(t.fwError, filter);
  t.fwAngle = KORA_SubSat_F32(PELTRA_HALF_PI_F32, TELVO_ControllerPIpAW_F32(t.fwErrorFilt, controller));
  TELVO_SinCos_F32(t.fwAngle, &sc, &f32telvoSinCosCoef);
  t.sine = sc.first;
  t.cosine = sc.second;
  currentCmd->first = KORA_Mul_F32(t.cosine, KORA_AbsSat_F32(amplitude));
  currentCmd->second = KORA_MulSat_F32(amplitude, t.sine);
  return t;
}

static inline peltra_fw_trace_f16 peltra_fw_step_f16(F16 amplitude, F16 speed, OXLEN_Vector2_F16 *currentCmd,
                                                     RUNDA_FilterMAParams_F16 *filter,
                                                     TELVO_ControllerPIpAWParams_F16 *controller, const F16 *iqFbck,
                                                     const F16 *uqReq, const F16 *uqLim) {
  peltra_fw_trace_f16 t;
  OXLEN_Vector2_F16 sc;
  t.iqErr = KORA_SubSat_F16(currentCmd->second, *iqFbck);
  t.iqErrSigned = speed < 0 ? KORA_NegSat_F16(t.iqErr) : t.iqErr;
  t.uqMargin = KORA_SubSat_F16(*uqLim, KORA_AbsSat_F16(*uqReq));
  t.fwError = KORA_SubSat_F16(t.uqMargin, t.iqErrSigned);
  t.fwErrorFilt = RUNDA_FilterMA_F16(t.fwError, filter);
  t.fwAngle = KORA_SubSat_F16(PELTRA_HALF_PI_F16, TELVO_ControllerPIpAW_F16(t.fwErrorFilt, controller));
  TELVO_SinCos_F16(t.fwAngle, &sc, &f16telvoSinCosCoef);
  t.sine = sc.first;
  t.cosine = sc.second;
  currentCmd->first = KORA_Mul_F16(t.cosine, KORA_AbsSat_F16(amplitude));
  currentCmd->second = KORA_MulSat_F16(t.sine, amplitude);
  return t;
}

/* The float form weights the q-current error by fwGain. */
static inline peltra_fw_trace_flt peltra_fw_step_flt(FLT amplitude, FLT speed, OXLEN_Vector2_FLT *currentCmd,
                                                     RUNDA_FilterMAParams_FLT *filter,
                                                     TELVO_ControllerPIpAWParams_FLT *controller, const FLT *iqFbck,
                                                     const FLT *uqReq, const FLT *uqLim, FLT fwGain) {
  peltra_fw_trace_flt t;
  OXLEN_Vector2_FLT sc;
  FLT uq = *uqReq;
  t.iqErr = currentCmd->second - *iqFbck;
  t.iqErrSigned = speed < 0.0f ? -t.iqErr : t.iqErr;
  t.uqMargin = *uqLim - (uq < 0.0f ? -uq : uq);
  t.fwError = t.uqMargin - t.iqErrSigned * fwGain;
  t.fwErrorFilt = RUNDA_FilterMA_FLT(t.fwError, filter);
  t.fwAngle = PELTRA_HALF_PI_FLT - TELVO_ControllerPIpAW_FLT(t.fwErrorFilt, controller);
  TELVO_SinCos_FLT(t.fwAngle, &sc, &flttelvoSinCosCoef);
  t.sine = sc.first;
  t.cosine = sc.second;
  currentCmd->first = t.cosine * (amplitude < 0.0f ? -amplitude : amplitude);
  currentCmd->second = amplitude * t.sine;
  return t;
}

#endif
