#include "voska_decouplingpmsm.h"

#include "telvo_flt_product_error.h"

/* The speed x current product is carried with its rounding error, which is
 * scaled by the coefficient in a second step. */
void VOSKA_DecouplingPMSM_FLT(OXLEN_Vector2_FLT *out, const OXLEN_Vector2_FLT *voltage,
                              const OXLEN_Vector2_FLT *current, FLT speed,
                              const VOSKA_DecouplingPMSMParams_FLT *params) {
  FLT pq = speed * current->second;
  FLT rq = telvo_product_error(speed, current->second, pq);
  FLT pd, rd;
  out->first = (voltage->first - params->lq * pq) - params->lq * rq;
  pd = speed * current->first;
  rd = telvo_product_error(speed, current->first, pd);
  out->second = (params->ld * pd + voltage->second) + params->ld * rd;
}
