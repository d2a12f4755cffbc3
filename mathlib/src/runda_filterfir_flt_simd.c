/* The FLT FIR of the builds with a 128-bit SIMD unit. With a multiple of four
 * taps, tap k goes to partial sum k mod 4, as the four lanes of a vector add,
 * and the lanes are added at the end; other tap counts take one running sum. */
#include "runda_filterfir_steps.h"

/* The vector multiply and add are separate instructions: the products must
 * not be fused, whatever the library's contraction setting. GCC takes the
 * setting per function (and does not inline across the difference). */
__attribute__((optimize("fp-contract=off"))) static FLT lanes_sum(const FLT *coefs, const FLT *history, uint32_t taps,
                                                                  uint32_t index) {
  FLT lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t newest = taps - index;
  uint32_t k;
  for (k = 0; k < newest; ++k) lanes[k & 3u] += coefs[k] * history[index + k];
  for (k = newest; k < taps; ++k) lanes[k & 3u] += coefs[k] * history[k - newest];
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

FLT RUNDA_FilterFIR_FLT(FLT x, const RUNDA_FilterFIRParams_FLT *params, RUNDA_FilterFIRState_FLT *state) {
  uint32_t taps = params->order + 1u;
  uint32_t index = (uint32_t)state->index;
  FLT sum;
  state->history[index] = x;
  if (taps % 4u == 0) {
    sum = lanes_sum(params->coefs, state->history, taps, index);
  } else {
    sum = runda_fir_sum_flt(params->coefs, state->history, taps, index);
  }
  state->index = runda_fir_next_index(index, params->order);
  return sum;
}
