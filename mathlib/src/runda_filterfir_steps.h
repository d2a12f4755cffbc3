/* The FIR steps that every build shares: the history write, the downward
 * index and the walk over the taps in two contiguous stretches (no modulo in
 * the inner loops). The builds differ in how an F32 product is formed and in
 * the order of the FLT additions. */
#ifndef RUNDA_FILTERFIR_STEPS_H
#define RUNDA_FILTERFIR_STEPS_H

#include "kora.h"
#include "oxlen_steps.h"
#include "runda_filterfir.h"

/* index walks downward through the history and wraps from 0 to order. */
static inline int32_t runda_fir_next_index(uint32_t index, uint32_t order) {
  return OXLEN_WrapS32(index == 0 ? order : index - 1u);
}

/* The Q31 product rounded half up: (2 a b + 2^31) >> 32; -1 x -1, whose
 * doubled product would not fit, saturates. */
static inline int64_t runda_fir_rounded_product_f32(F32 a, F32 b) {
  if (a == INT32_MIN && b == INT32_MIN) return INT32_MAX;
  return OXLEN_Asr64((int64_t)a * b * 2 + (INT64_C(1) << 31), 32);
}

/* Coefficient 0 meets history[index] (the newest sample), coefficient k the
 * sample k calls older: history[index .. order], then history[0 .. index-1]. */
static inline F32 runda_fir_run_f32(F32 x, const RUNDA_FilterFIRParams_F32 *params, RUNDA_FilterFIRState_F32 *state,
                                    int rounded) {
  uint32_t taps = params->order + 1u;
  uint32_t index = (uint32_t)state->index;
  const F32 *coefs = params->coefs;
  const F32 *history = state->history;
  int64_t sum = 0;
  uint32_t k;
  state->history[index] = x;
  if (rounded) {
    for (k = 0; k < taps - index; ++k) sum += runda_fir_rounded_product_f32(coefs[k], history[index + k]);
    for (k = 0; k < index; ++k) sum += runda_fir_rounded_product_f32(coefs[taps - index + k], history[k]);
  } else {
    for (k = 0; k < taps - index; ++k) sum += KORA_MulSat_F32(coefs[k], history[index + k]);
    for (k = 0; k < index; ++k) sum += KORA_MulSat_F32(coefs[taps - index + k], history[k]);
  }
  state->index = runda_fir_next_index(index, params->order);
  return OXLEN_AccSat_F32(sum);
}

/* The single-precision sum over the taps in their order, newest sample first. */
static inline FLT runda_fir_sum_flt(const FLT *coefs, const FLT *history, uint32_t taps, uint32_t index) {
  FLT sum = 0.0f;
  uint32_t k;
  for (k = 0; k < taps - index; ++k) sum += coefs[k] * history[index + k];
  for (k = 0; k < index; ++k) sum += coefs[taps - index + k] * history[k];
  return sum;
}

#endif
