/* The steps that the PI controllers with and without anti-windup share. */
#ifndef TELVO_CONTROLLER_STEPS_H
#define TELVO_CONTROLLER_STEPS_H

#include "kora.h"
#include "oxlen_steps.h"

/* The parallel integral update: each Q31 product is halved so that their sum
 * cannot overflow (a saturated product gives 0x3FFFFFFF), and the sum is
 * added scaled by 2^(kiShift+1): ki 2^kiShift (e + prevError). */
static inline F32 telvo_pip_integral_f32(F32 integral, F32 ki, int16_t kiShift, F32 error, F32 prevError) {
  F32 h1 = OXLEN_Asr32(KORA_MulSat_F32(error, ki), 1);
  F32 h2 = OXLEN_Asr32(KORA_MulSat_F32(ki, prevError), 1);
  return OXLEN_AddScaledSat_F32(integral, h1 + h2, kiShift);
}

static inline F32 telvo_pip_integral_f16(F32 integral, F16 ki, int16_t kiShift, F16 error, F16 prevError) {
  F32 h1 = OXLEN_Asr32(KORA_MulSat_F32F16F16(error, ki), 1);
  F32 h2 = OXLEN_Asr32(KORA_MulSat_F32F16F16(ki, prevError), 1);
  return OXLEN_AddScaledSat_F32(integral, h1 + h2, kiShift);
}

/* The recurrent sum acc + cc1 e + cc2 prevError, accumulated in 64 bits and
 * clamped once. */
static inline F32 telvo_pir_sum_f32(F32 acc, F32 cc1, F32 cc2, F32 error, F32 prevError) {
  return OXLEN_AccSat_F32((int64_t)KORA_MulSat_F32(prevError, cc2) + KORA_MulSat_F32(error, cc1) + acc);
}

static inline F32 telvo_pir_sum_f16(F32 acc, F16 cc1, F16 cc2, F16 error, F16 prevError) {
  return OXLEN_AccSat_F32((int64_t)KORA_MulSat_F32F16F16(prevError, cc2) + KORA_MulSat_F32F16F16(error, cc1) + acc);
}

/* A Q15 value in the scale of a Q31 accumulator that is shifted left by
 * `shift` on output: value x 2^(16 - shift). */
static inline F32 telvo_pir_acc_of_f16(F16 value, uint16_t shift) {
  if (shift > 16) return OXLEN_Asr32(value, (uint32_t)shift - 16u);
  return KORA_ShLSat_F32(value, (uint16_t)(16u - shift));
}

#endif
