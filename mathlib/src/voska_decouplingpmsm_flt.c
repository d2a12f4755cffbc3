#include "voska_decouplingpmsm.h"

#include "kora.h"

/* The speed x current product is carried with its rounding error, which is
 * scaled by the coefficient in a second step. */
void VOSKA_DecouplingPMSM_FLT(OXLEN_Vector2_FLT *out, const OXLEN_Vector2_FLT *voltage,
                              const OXLEN_Vector2_FLT *current, FLT speed,
                              const VOSKA_DecouplingPMSMParams_FLT *params) {
  FLT pq = speed * current->second;
  FLT rq = kora_product_error_flt(speed, current->second, pq);
  FLT pd, rd;
  out->first = (voltage->first - params->lq * pq) - params->lq * rq;
  pd = speed * current->first;
  rd = kora_product_error_flt(speed, current->first, pd);
  out->second = (params->ld * pd + voltage->second) + params->ld * rd;
}
