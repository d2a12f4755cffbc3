#include "telvo_vectorlimit.h"

#include "telvo_fsqrt.h"

/* An unordered comparison (a NaN magnitude or limit) copies the input. */
int TELVO_VectorLimit_FLT(OXLEN_Vector2_FLT *out, const OXLEN_Vector2_FLT *in,
                          const TELVO_VectorLimitParams_FLT *params) {
  FLT a = in->first;
  FLT b = in->second;
  FLT magnitude = telvo_fsqrt(b * b + a * a);
  FLT gain;
  if (!(params->limit < magnitude)) {
    out->first = a;
    out->second = b;
    return 0;
  }
  gain = params->limit / magnitude;
  out->first = a * gain;
  out->second = b * gain;
  return 1;
}
