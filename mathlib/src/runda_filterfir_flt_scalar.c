/* The FLT FIR of the builds without a SIMD unit: one running sum. */
#include "runda_filterfir_steps.h"

FLT RUNDA_FilterFIR_FLT(FLT x, const RUNDA_FilterFIRParams_FLT *params, RUNDA_FilterFIRState_FLT *state) {
  uint32_t index = (uint32_t)state->index;
  FLT sum;
  state->history[index] = x;
  sum = runda_fir_sum_flt(params->coefs, state->history, params->order + 1u, index);
  state->index = runda_fir_next_index(index, params->order);
  return sum;
}
