/* Park transform between the stationary alpha/beta frame and the rotating
 * d/q frame, and its inverse. sinCos holds the sine (first) and cosine
 * (second) of the rotor angle. The output record must not be an input: the
 * first component is stored before the second is computed. */
#ifndef VOSKA_PARK_H
#define VOSKA_PARK_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* d = alpha cos + beta sin, q = beta cos - alpha sin. The F16 form rounds its
 * Q31 sums to Q15. */
void VOSKA_Park_F32(OXLEN_Vector2_F32 *dq, const OXLEN_Vector2_F32 *sinCos, const OXLEN_Vector2_F32 *alphaBeta);
void VOSKA_Park_F16(OXLEN_Vector2_F16 *dq, const OXLEN_Vector2_F16 *sinCos, const OXLEN_Vector2_F16 *alphaBeta);
void VOSKA_Park_FLT(OXLEN_Vector2_FLT *dq, const OXLEN_Vector2_FLT *sinCos, const OXLEN_Vector2_FLT *alphaBeta);

/* alpha = d cos - q sin, beta = q cos + d sin. The F32 form works on halved
 * inputs and loses the two lowest output bits; the F16 form truncates its Q31
 * sums to Q15. */
void VOSKA_ParkInv_F32(OXLEN_Vector2_F32 *alphaBeta, const OXLEN_Vector2_F32 *sinCos, const OXLEN_Vector2_F32 *dq);
void VOSKA_ParkInv_F16(OXLEN_Vector2_F16 *alphaBeta, const OXLEN_Vector2_F16 *sinCos, const OXLEN_Vector2_F16 *dq);
void VOSKA_ParkInv_FLT(OXLEN_Vector2_FLT *alphaBeta, const OXLEN_Vector2_FLT *sinCos, const OXLEN_Vector2_FLT *dq);

#ifdef __cplusplus
}
#endif

#endif
