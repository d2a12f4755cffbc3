#include "runda_filterfir.h"

#include "oxlen_bits.h"

void RUNDA_FilterFIRInit_F32(const RUNDA_FilterFIRParams_F32 *params, RUNDA_FilterFIRState_F32 *state, F32 *history) {
  uint32_t taps = params->order + 1u;
  uint32_t k;
  state->index = 0;
  state->history = history;
  for (k = 0; k < taps; ++k) history[k] = 0;
}

void RUNDA_FilterFIRInit_F16(const RUNDA_FilterFIRParams_F16 *params, RUNDA_FilterFIRState_F16 *state, F16 *history) {
  uint32_t k;
  state->index = 0;
  state->history = history;
  for (k = 0; k <= params->order; ++k) history[k] = 0;
}

/* Exact Q30 products summed in 64 bits, clamped to Q30 and truncated to Q15.
 * The SIMD builds give the same result, so this form serves all of them. */
F16 RUNDA_FilterFIR_F16(F16 x, const RUNDA_FilterFIRParams_F16 *params, RUNDA_FilterFIRState_F16 *state) {
  uint32_t taps = (uint32_t)params->order + 1u;
  uint32_t index = state->index;
  const F16 *coefs = params->coefs;
  const F16 *history = state->history;
  int64_t sum = 0;
  uint32_t k;
  state->history[index] = x;
  for (k = 0; k < taps - index; ++k) sum += (int32_t)coefs[k] * history[index + k];
  for (k = 0; k < index; ++k) sum += (int32_t)coefs[taps - index + k] * history[k];
  state->index = (uint16_t)(index == 0 ? params->order : index - 1u);
  if (sum > (INT64_C(1) << 30) - 1) sum = (INT64_C(1) << 30) - 1;
  if (sum < -(INT64_C(1) << 30)) sum = -(INT64_C(1) << 30);
  return (F16)OXLEN_Asr32((int32_t)sum, 15);
}
