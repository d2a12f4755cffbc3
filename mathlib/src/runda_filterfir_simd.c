/* The F32 FIR of the builds with a 128-bit SIMD unit: with a multiple of
 * four taps they go four at a time, and the vector multiply rounds each
 * product; other tap counts truncate as everywhere else. */
#include "runda_filterfir_steps.h"

F32 RUNDA_FilterFIR_F32(F32 x, const RUNDA_FilterFIRParams_F32 *params, RUNDA_FilterFIRState_F32 *state) {
  return runda_fir_run_f32(x, params, state, (params->order + 1u) % 4u == 0);
}
