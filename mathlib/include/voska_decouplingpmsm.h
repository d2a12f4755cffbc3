/* Cross-coupling compensation of a permanent-magnet synchronous motor in the
 * d/q frame: d = Ud - w Lq Iq, q = Uq + w Ld Id. The output record must not be
 * an input. */
#ifndef VOSKA_DECOUPLINGPMSM_H
#define VOSKA_DECOUPLINGPMSM_H

#include <stdint.h>

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The d coefficient is lq x 2^lqShift, the q coefficient ld x 2^ldShift. */
typedef struct VOSKA_DecouplingPMSMParams_F32 {
  F32 lq;
  int16_t lqShift;
  F32 ld;
  int16_t ldShift;
} VOSKA_DecouplingPMSMParams_F32;

typedef struct VOSKA_DecouplingPMSMParams_F16 {
  F16 lq;
  int16_t lqShift;
  F16 ld;
  int16_t ldShift;
} VOSKA_DecouplingPMSMParams_F16;

/* The float form holds ld first. */
typedef struct VOSKA_DecouplingPMSMParams_FLT {
  FLT ld;
  FLT lq;
} VOSKA_DecouplingPMSMParams_FLT;

void VOSKA_DecouplingPMSM_F32(OXLEN_Vector2_F32 *out, const OXLEN_Vector2_F32 *voltage,
                              const OXLEN_Vector2_F32 *current, F32 speed,
                              const VOSKA_DecouplingPMSMParams_F32 *params);
void VOSKA_DecouplingPMSM_F16(OXLEN_Vector2_F16 *out, const OXLEN_Vector2_F16 *voltage,
                              const OXLEN_Vector2_F16 *current, F16 speed,
                              const VOSKA_DecouplingPMSMParams_F16 *params);
void VOSKA_DecouplingPMSM_FLT(OXLEN_Vector2_FLT *out, const OXLEN_Vector2_FLT *voltage,
                              const OXLEN_Vector2_FLT *current, FLT speed,
                              const VOSKA_DecouplingPMSMParams_FLT *params);

#ifdef __cplusplus
}
#endif

#endif
