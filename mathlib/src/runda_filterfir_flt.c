/*
 * Clears the caller's history buffer, which must hold order + 1 samples and outlive the state.
 */
#include "runda_filterfir.h"

void RUNDA_FilterFIRInit_FLT(const RUNDA_FilterFIRParams_FLT *params, RUNDA_FilterFIRState_FLT *state, FLT *history) {
  uint32_t taps = params->order + 1u;
  uint32_t k;
  state->index = 0;
  state->history = history;
  for (k = 0; k < taps; ++k) history[k] = 0.0f;
}
