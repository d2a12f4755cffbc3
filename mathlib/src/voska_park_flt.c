#include "voska_park.h"

#include "telvo_flt_product_error.h"

/* Each output is the sum of two products with their rounding errors added
 * back, so that a rotation and its inverse return the input closely. */
void VOSKA_Park_FLT(OXLEN_Vector2_FLT *dq, const OXLEN_Vector2_FLT *sinCos, const OXLEN_Vector2_FLT *alphaBeta) {
  FLT s = sinCos->first, c = sinCos->second;
  FLT alpha = alphaBeta->first, beta = alphaBeta->second;
  dq->first = telvo_compensated_dot2(alpha, c, beta, s);
  dq->second = telvo_compensated_dot2(beta, c, -alpha, s);
}

void VOSKA_ParkInv_FLT(OXLEN_Vector2_FLT *alphaBeta, const OXLEN_Vector2_FLT *sinCos, const OXLEN_Vector2_FLT *dq) {
  FLT s = sinCos->first, c = sinCos->second;
  FLT d = dq->first, q = dq->second;
  alphaBeta->first = telvo_compensated_dot2(d, c, -q, s);
  alphaBeta->second = telvo_compensated_dot2(d, s, q, c);
}
