/* Float tangent and its table: a rational approximation on [0, pi/4], its
 * reciprocal up to 3pi/4 and its negation up to pi. */
#include "telvo_tan.h"

#include "telvo_flt_angles.h"

const TELVO_TanCoefTable_FLT flttelvoTanCoef = {{101.097885f, -9.7337923f, 101.097939f, -43.4337273f}};

/* Below 2^-12 the tangent is the angle to within half an ulp. */
#define TELVO_TAN_TINY 2.44140625e-4f /* 2^-12, 0x39800000 */

/* R(y) = n(y) / d(y). */
static float numerator(float y, const float c[4]) { return y * (c[1] * (y * y) + c[0]); }

static float denominator(float y, const float c[4]) {
  float y2 = y * y;
  return y2 * (y2 + c[3]) + c[2];
}

FLT TELVO_Tan_FLT(FLT angle, const TELVO_TanCoefTable_FLT *table) {
  const float *c = table->coef;
  float y = angle < 0.0f ? -angle : angle;
  float r, w;
  if (y < TELVO_TAN_TINY) return angle;
  if (y < TELVO_PI4) {
    r = numerator(y, c) / denominator(y, c);
  } else if (y < TELVO_3PI4) {
    /* tan(y) = 1 / tan(pi/2 - y); the low part of pi/2 keeps w off zero. */
    w = (TELVO_PI2_HI - y) - TELVO_PI2_LO;
    r = denominator(w, c) / numerator(w, c);
  } else {
    w = (TELVO_PI_HI - y) - TELVO_PI_LO;
    r = -numerator(w, c) / denominator(w, c);
  }
  return angle < 0.0f ? -r : r;
}
