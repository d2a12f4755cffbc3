/* Float arc cosine and its table. */
#include "telvo_acos.h"

#include "telvo_flt_angles.h"
#include "telvo_fsqrt.h"

const TELVO_AcosCoefTable_FLT flttelvoAcosCoef = {
    {0.00769838644f, -0.0338778496f, 0.0835110694f, -0.213898987f, 1.57078111f}};

FLT TELVO_Acos_FLT(FLT x, const TELVO_AcosCoefTable_FLT *table) {
  const float *c = table->coef;
  float s = x < 0.0f ? -x : x;
  /* A negative 1 - s (|x| > 1) gives a NaN. */
  float r = telvo_fsqrt(1.0f - s) * (c[4] + s * (c[3] + s * (c[2] + s * (c[1] + s * c[0]))));
  return x >= 0.0f ? r : TELVO_PI_HI - r;
}
