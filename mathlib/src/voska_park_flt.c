#include "voska_park.h"

#include "kora.h"

/* Each output is the sum of two products with their rounding errors added
 * back, so that a rotation and its inverse return the input closely. */
void VOSKA_Park_FLT(OXLEN_Vector2_FLT *dq, const OXLEN_Vector2_FLT *sinCos, const OXLEN_Vector2_FLT *alphaBeta) {
  FLT s = sinCos->first, c = sinCos->second;
  FLT alpha = alphaBeta->first, beta = alphaBeta->second;
  dq->first = KORA_VMac_FLT(alpha, c, beta, s);
  dq->second = KORA_VMac_FLT(beta, c, -alpha, s);
}

void VOSKA_ParkInv_FLT(OXLEN_Vector2_FLT *alphaBeta, const OXLEN_Vector2_FLT *sinCos, const OXLEN_Vector2_FLT *dq) {
  FLT s = sinCos->first, c = sinCos->second;
  FLT d = dq->first, q = dq->second;
  alphaBeta->first = KORA_VMac_FLT(d, c, -q, s);
  alphaBeta->second = KORA_VMac_FLT(d, s, q, c);
}
