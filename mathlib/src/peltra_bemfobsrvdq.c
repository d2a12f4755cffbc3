/*
 * Estimates a motor's back-EMF in the d/q frame and, from it, the error of the angle used for the
 * transform. Measured current and voltage are rotated by that angle, and the gap between measured
 * and modelled current drives one PI controller per axis, whose outputs serve as the back-EMF.
 * Those outputs then feed the current model, which yields the estimates for the next call. The
 * parameter record carries estimates, controller states and previous model inputs between calls;
 * Init clears them for a fresh start.
 */
#include "peltra_bemfobsrvdq.h"

#include "kora.h"
#include "oxlen_steps.h"
#include "telvo_atan.h"
#include "telvo_sincos.h"
#include "voska_park.h"

/* The model sums wrap in 64 bits as the target's do: a large modelShift
 * makes them meaningless, never undefined. */
static int64_t wrap_s64(uint64_t u) {
  /* Above INT64_MAX, 2^63 is taken off before the conversion and INT64_MIN added after it, so both
     steps stay in range: 2^64 - 1 becomes INT64_MAX, then -1. */
  return u <= (uint64_t)INT64_MAX ? (int64_t)u : (int64_t)(u - (UINT64_C(1) << 63)) + INT64_MIN;
}

static int64_t shift_model_input(int64_t x, int16_t shift) {
  if (shift > 0) return wrap_s64((uint64_t)x << ((uint32_t)shift & 63u));
  if (shift < 0) return OXLEN_Asr64(x, (uint32_t)-shift);
  return x;
}

/* The stored 48-bit value, sign-extended through the signed high half. */
static int64_t model_state(int32_t low, int16_t high) {
  /* The unsigned cast keeps the top bit of low from spreading into the high half: low = -1 with
     high = 0 gives 4294967295, not -1. */
  return wrap_s64(((uint64_t)(int64_t)high << 32) | (uint32_t)low);
}

/* Bits above the 48th are dropped, so an input outside [-2^47, 2^47) reads back as a different
   value in the next step. */
static void store_model_state(int64_t x, int32_t *low, int16_t *high) {
  *low = OXLEN_WrapS32((uint32_t)x);
  *high = OXLEN_WrapS16((uint32_t)((uint64_t)x >> 32));
}

/* Trapezoidal model step: the present input, the previous one (from the
 * state, which then takes the present one) and the weighted previous
 * current, summed in 64 bits and clamped to Q31. */
static F32 model_step(int64_t input, F32 weightedCurrent, int32_t *low, int16_t *high) {
  /* The previous input must be read here, before the store below overwrites it. */
  uint64_t sum = (uint64_t)model_state(*low, *high) + (uint64_t)input + (uint64_t)(int64_t)weightedCurrent;
  store_model_state(input, low, high);
  return OXLEN_AccSat_F32(wrap_s64(sum));
}

/* |Ed| < |Eq| gives the quotient in Q31; otherwise the ratio saturates to
 * +-1 by the signs. */
static F32 angle_error_f32(F32 ed, F32 eq) {
  uint32_t magD, magQ;
  F32 ratio;
  /* The division does not need this test, as magQ > magD already excludes zero; without it a zero
     eq would give a ratio of +-1 instead of no error. */
  if (eq == 0) return 0;
  magD = ed < 0 ? 0u - (uint32_t)ed : (uint32_t)ed;
  magQ = eq < 0 ? 0u - (uint32_t)eq : (uint32_t)eq;
  if (magQ > magD)
    ratio = (F32)(((int64_t)ed * (INT64_C(1) << 31)) / eq);
  else
    ratio = (ed ^ eq) >= 0 ? INT32_MAX : INT32_MIN;
  return KORA_NegSat_F32(TELVO_Atan_F32(ratio, &f32telvoAtanCoef));
}

static F16 angle_error_f16(F16 ed, F16 eq) {
  F16 ratio;
  if (eq == 0) return 0;
  if (KORA_AbsSat_F16(ed) < KORA_AbsSat_F16(eq))
    ratio = OXLEN_WrapS16((uint32_t)(((int32_t)ed * 32768) / eq));
  else
    ratio = (ed ^ eq) >= 0 ? INT16_MAX : INT16_MIN;
  return KORA_NegSat_F16(TELVO_Atan_F16(ratio, &f16telvoAtanCoef));
}

F32 PELTRA_BemfObsrvDQ_F32(const OXLEN_Vector2_F32 *current, const OXLEN_Vector2_F32 *voltage, F32 speed, F32 angle,
                           PELTRA_BemfObsrvDQParams_F32 *params) {
  OXLEN_Vector2_F32 sc, i, u;
  F32 ed, eq, w;
  int64_t xd, xq;
  TELVO_SinCos_F32(angle, &sc, &f32telvoSinCosCoef);
  VOSKA_Park_F32(&i, &sc, current);
  VOSKA_Park_F32(&u, &sc, voltage);
  ed = TELVO_ControllerPIrAW_F32(KORA_SubSat_F32(i.first, params->currentEstD), &params->controllerD);
  eq = TELVO_ControllerPIrAW_F32(KORA_SubSat_F32(i.second, params->currentEstQ), &params->controllerQ);
  params->emfD = ed;
  params->emfQ = eq;
  w = KORA_Mul_F32(speed, params->wiGain);
  /* The 64-bit first term makes the whole sum 64-bit, since three Q31 terms can exceed 32 bits.
     The speed terms couple the two axes with opposite signs. */
  xd = (int64_t)KORA_Mul_F32(ed, params->eGain) + KORA_Mul_F32(u.first, params->uGain) + KORA_Mul_F32(i.second, w);
  xq = (int64_t)KORA_Mul_F32(eq, params->eGain) + KORA_Mul_F32(u.second, params->uGain) - KORA_Mul_F32(w, i.first);
  xd = shift_model_input(xd, params->modelShift);
  xq = shift_model_input(xq, params->modelShift);
  params->currentEstD = model_step(xd, KORA_Mul_F32(params->currentEstD, params->iGain), &params->modelStateDLow,
                                   &params->modelStateDHigh);
  params->currentEstQ = model_step(xq, KORA_Mul_F32(params->iGain, params->currentEstQ), &params->modelStateQLow,
                                   &params->modelStateQHigh);
  return angle_error_f32(ed, eq);
}

/* 2 x (the two 16-bit products summed in 32 bits, wrapping as on the
 * target) plus the Q31 cross term. */
static int64_t model_input_f16(F16 e, F16 eGain, F16 u, F16 uGain, int64_t crossTerm) {
  int32_t products = OXLEN_WrapS32((uint32_t)((int32_t)e * eGain) + (uint32_t)((int32_t)u * uGain));
  /* Q15 x Q15 is Q30, so doubling aligns the products with the Q31 cross term: 0.5 x 0.5 is 2^28,
     doubled 2^29, which is 0.25. */
  return 2 * (int64_t)products + crossTerm;
}

static int64_t cross_term_f16(F16 current, F32 weightedSpeed) {
  /* The factor 65536 lifts the Q15 current to Q31, and the shift brings the Q62 product back to
     Q31. -1 x -1 gives 2^31, which needs the 64-bit return type. */
  return OXLEN_Asr64((int64_t)current * 65536 * weightedSpeed, 31);
}

F16 PELTRA_BemfObsrvDQ_F16(const OXLEN_Vector2_F16 *current, const OXLEN_Vector2_F16 *voltage, F16 speed, F16 angle,
                           PELTRA_BemfObsrvDQParams_F16 *params) {
  OXLEN_Vector2_F16 sc, i, u;
  F16 ed, eq;
  F32 w, iGain;
  int64_t xd, xq;
  TELVO_SinCos_F16(angle, &sc, &f16telvoSinCosCoef);
  VOSKA_Park_F16(&i, &sc, current);
  VOSKA_Park_F16(&u, &sc, voltage);
  /* The estimate stays in Q31 for the model and is rounded to Q15 only to form this error. */
  ed = TELVO_ControllerPIrAW_F16(KORA_SubSat_F16(i.first, KORA_RndSat_F16F32(params->currentEstD)),
                                 &params->controllerD);
  eq = TELVO_ControllerPIrAW_F16(KORA_SubSat_F16(i.second, KORA_RndSat_F16F32(params->currentEstQ)),
                                 &params->controllerQ);
  params->emfD = ed;
  params->emfQ = eq;
  w = KORA_MulSat_F32F16F16(speed, params->wiGain);
  xd = model_input_f16(ed, params->eGain, u.first, params->uGain, cross_term_f16(i.second, w));
  xq = model_input_f16(eq, params->eGain, u.second, params->uGain, -cross_term_f16(i.first, w));
  xd = shift_model_input(xd, params->modelShift);
  xq = shift_model_input(xq, params->modelShift);
  iGain = KORA_ConvertPU_F32F16(params->iGain);
  params->currentEstD =
      model_step(xd, KORA_MulSat_F32(params->currentEstD, iGain), &params->modelStateDLow, &params->modelStateDHigh);
  params->currentEstQ =
      model_step(xq, KORA_MulSat_F32(params->currentEstQ, iGain), &params->modelStateQLow, &params->modelStateQHigh);
  return angle_error_f16(ed, eq);
}

/* The model gains, modelShift and the emfD/emfQ outputs keep their values; zeroed model states
   make the first step use a previous input of 0. */
void PELTRA_BemfObsrvDQInit_F32(PELTRA_BemfObsrvDQParams_F32 *params) {
  params->currentEstD = 0;
  params->currentEstQ = 0;
  TELVO_ControllerPIrAWInit_F32(&params->controllerD);
  TELVO_ControllerPIrAWInit_F32(&params->controllerQ);
  params->modelStateDLow = 0;
  params->modelStateQLow = 0;
  params->modelStateDHigh = 0;
  params->modelStateQHigh = 0;
}

void PELTRA_BemfObsrvDQInit_F16(PELTRA_BemfObsrvDQParams_F16 *params) {
  params->currentEstD = 0;
  params->currentEstQ = 0;
  TELVO_ControllerPIrAWInit_F16(&params->controllerD);
  TELVO_ControllerPIrAWInit_F16(&params->controllerQ);
  params->modelStateDLow = 0;
  params->modelStateQLow = 0;
  params->modelStateDHigh = 0;
  params->modelStateQHigh = 0;
}
