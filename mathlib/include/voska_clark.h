/* Clarke transform between the three phases a, b, c and the stationary
 * alpha/beta frame, and its inverse. The zero-sequence part is dropped:
 * alpha is a itself. The output record must not be the input record. */
#ifndef VOSKA_CLARK_H
#define VOSKA_CLARK_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* alpha = a, beta = (b - c) / sqrt 3. */
void VOSKA_Clark_F32(OXLEN_Vector2_F32 *alphaBeta, const OXLEN_Vector3_F32 *abc);
void VOSKA_Clark_F16(OXLEN_Vector2_F16 *alphaBeta, const OXLEN_Vector3_F16 *abc);
void VOSKA_Clark_FLT(OXLEN_Vector2_FLT *alphaBeta, const OXLEN_Vector3_FLT *abc);

/* a = alpha, b and c = -alpha / 2 +- (sqrt 3 / 2) beta. */
void VOSKA_ClarkInv_F32(OXLEN_Vector3_F32 *abc, const OXLEN_Vector2_F32 *alphaBeta);
void VOSKA_ClarkInv_F16(OXLEN_Vector3_F16 *abc, const OXLEN_Vector2_F16 *alphaBeta);
void VOSKA_ClarkInv_FLT(OXLEN_Vector3_FLT *abc, const OXLEN_Vector2_FLT *alphaBeta);

#ifdef __cplusplus
}
#endif

#endif
