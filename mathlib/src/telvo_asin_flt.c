/* Float arc sine and its table. */
#include "telvo_asin.h"

#include "telvo_flt_angles.h"
#include "telvo_fsqrt.h"

const TELVO_AsinCoefTable_FLT flttelvoAsinCoef = {
    {-0.012426286f, 0.0619173348f, -0.204643503f, 1.56936145f, 0.0880282894f, 0.165802285f, 1.00000834f}};

/* Below 0.005 the arc sine is the argument to within the polynomial's accuracy. */
#define TELVO_ASIN_TINY 0.005f /* 0x3BA3D70A */
#define TELVO_ASIN_SMALL 0.41f /* 0x3ED1EB85 */

FLT TELVO_Asin_FLT(FLT x, const TELVO_AsinCoefTable_FLT *table) {
  const float *c = table->coef;
  float s = x < 0.0f ? -x : x;
  float r;
  if (s < TELVO_ASIN_TINY) return x;
  if (s < TELVO_ASIN_SMALL) {
    float z = s * s;
    r = s * (c[6] + z * (c[5] + z * c[4]));
  } else {
    /* A negative 1 - s (|x| > 1) gives a NaN. */
    r = TELVO_PI2_HI - telvo_fsqrt(1.0f - s) * (c[3] + s * (c[2] + s * (c[1] + s * c[0])));
  }
  return x < 0.0f ? -r : r;
}
