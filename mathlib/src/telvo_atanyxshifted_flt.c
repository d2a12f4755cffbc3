/* Float angle of two phase-shifted signals. */
#include "telvo_atanyxshifted.h"

#include "telvo_atanyx.h"
#include "telvo_flt_angles.h"

FLT TELVO_AtanYXShifted_FLT(FLT y, FLT x, const TELVO_AtanYXShiftedParams_FLT *params) {
  float r = TELVO_AtanYX_FLT((y + x) * params->kSum, (x - y) * params->kDiff) - params->phaseOffset;
  /* One turn of correction suffices while phaseOffset stays within 2 pi: angle -3 less offset 1
     gives -4, then 2.283. */
  if (r > TELVO_PI_HI) r -= TELVO_2PI;
  if (r < -TELVO_PI_HI) r += TELVO_2PI;
  return r;
}
