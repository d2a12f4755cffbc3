/* The F32 FIR of the builds without a SIMD unit: every product truncated. */
#include "runda_filterfir_steps.h"

F32 RUNDA_FilterFIR_F32(F32 x, const RUNDA_FilterFIRParams_F32 *params, RUNDA_FilterFIRState_F32 *state) {
  return runda_fir_run_f32(x, params, state, 0);
}
