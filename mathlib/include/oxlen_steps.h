/* Composite steps that recur in the controllers, integrators and filters.
 * The third named step, the Q15 output of a Q31 state, is
 * KORA_RndSat_F16F32 itself. */
#ifndef OXLEN_STEPS_H
#define OXLEN_STEPS_H

#include <stdint.h>

#include "kora.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 64-bit accumulate-and-saturate: the caller adds its Q31 terms and the
 * previous state as int64 (a few dozen int32 terms cannot overflow), and the
 * sum is clamped to Q31 once; no intermediate sum saturates. */
static inline F32 OXLEN_AccSat_F32(int64_t sum) {
  return (F32)(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}

/* Scaled add with saturation: state + term x 2^(shift+1), clamped to Q31.
 * shift >= 0: exact in 64 bits; from shift 31 on, any non-zero term scaled
 * reaches 2^32 and the sum saturates to the sign of the term.
 * shift < 0: KORA_AddSat_F32(state, term >> (-shift - 1)).
 * Where both forms are defined (shift = -1) they agree. */
static inline F32 OXLEN_AddScaledSat_F32(F32 state, F32 term, int16_t shift) {
  int64_t scaled;
  if (shift < 0) return KORA_AddSat_F32(state, OXLEN_Asr32(term, (uint32_t)(-shift - 1)));
  if (shift >= 31) return term == 0 ? state : term < 0 ? INT32_MIN : INT32_MAX;
  scaled = (int64_t)term * (INT64_C(1) << (shift + 1));
  return OXLEN_AccSat_F32((int64_t)state + scaled);
}

#ifdef __cplusplus
}
#endif

#endif
