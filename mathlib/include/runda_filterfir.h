/* Finite-impulse-response filter over a caller-owned circular history.
 * Coefficient k weights the input of k calls ago. `index` walks downward
 * through the history, so after a call the newest sample sits at
 * (index + 1) mod (order + 1).
 *
 * The builds with a 128-bit SIMD unit take the taps four at a time when
 * their count is a multiple of four; there the F32 products are rounded
 * (half up) instead of truncated, and the FLT sum runs in four interleaved
 * partial sums. F16 results are the same on every build. */
#ifndef RUNDA_FILTERFIR_H
#define RUNDA_FILTERFIR_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* order + 1 taps; constant while the filter runs. */
typedef struct RUNDA_FilterFIRParams_F32 {
  uint32_t order;
  const F32 *coefs;
} RUNDA_FilterFIRParams_F32;

typedef struct RUNDA_FilterFIRParams_F16 {
  uint16_t order;
  const F16 *coefs;
} RUNDA_FilterFIRParams_F16;

typedef struct RUNDA_FilterFIRParams_FLT {
  uint32_t order;
  const FLT *coefs;
} RUNDA_FilterFIRParams_FLT;

/* index: where the next input is written, 0..order. */
typedef struct RUNDA_FilterFIRState_F32 {
  int32_t index;
  F32 *history;
} RUNDA_FilterFIRState_F32;

typedef struct RUNDA_FilterFIRState_F16 {
  uint16_t index;
  F16 *history;
} RUNDA_FilterFIRState_F16;

typedef struct RUNDA_FilterFIRState_FLT {
  int32_t index;
  FLT *history;
} RUNDA_FilterFIRState_FLT;

/* Binds history (order + 1 samples) to the state, clears it, index 0. */
void RUNDA_FilterFIRInit_F32(const RUNDA_FilterFIRParams_F32 *params, RUNDA_FilterFIRState_F32 *state, F32 *history);
void RUNDA_FilterFIRInit_F16(const RUNDA_FilterFIRParams_F16 *params, RUNDA_FilterFIRState_F16 *state, F16 *history);
void RUNDA_FilterFIRInit_FLT(const RUNDA_FilterFIRParams_FLT *params, RUNDA_FilterFIRState_FLT *state, FLT *history);

/* F32: the sum of the Q31 products in 64 bits, saturated once at the end.
 * F16: the sum of the exact Q30 products, saturated to Q30, truncated to Q15. */
F32 RUNDA_FilterFIR_F32(F32 x, const RUNDA_FilterFIRParams_F32 *params, RUNDA_FilterFIRState_F32 *state);
F16 RUNDA_FilterFIR_F16(F16 x, const RUNDA_FilterFIRParams_F16 *params, RUNDA_FilterFIRState_F16 *state);
FLT RUNDA_FilterFIR_FLT(FLT x, const RUNDA_FilterFIRParams_FLT *params, RUNDA_FilterFIRState_FLT *state);

#ifdef __cplusplus
}
#endif

#endif
