/*
 * Converts three phase values to two orthogonal components and back in float. The first component
 * passes through unchanged both ways, so a round trip restores the phases only when they sum to
 * zero.
 */
#include "voska_clark.h"

/* 1/sqrt 3 (0x3F13CD3A) and sqrt 3 / 2 (0x3F5DB3D7). */
#define VOSKA_INV_SQRT3_FLT 0x1.279a74p-1f
#define VOSKA_SQRT3_HALF_FLT 0x1.bb67aep-1f

/* The difference first, then one product. */
void VOSKA_Clark_FLT(OXLEN_Vector2_FLT *alphaBeta, const OXLEN_Vector3_FLT *abc) {
  alphaBeta->first = abc->first;
  alphaBeta->second = (abc->second - abc->third) * VOSKA_INV_SQRT3_FLT;
}

void VOSKA_ClarkInv_FLT(OXLEN_Vector3_FLT *abc, const OXLEN_Vector2_FLT *alphaBeta) {
  FLT m = alphaBeta->first * -0.5f;
  FLT beta = alphaBeta->second;
  abc->first = alphaBeta->first;
  abc->second = VOSKA_SQRT3_HALF_FLT * beta + m;
  abc->third = m - VOSKA_SQRT3_HALF_FLT * beta;
}
