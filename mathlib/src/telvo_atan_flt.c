/* Float arc tangent and its table: a rational approximation on
 * [0, tan(pi/12)], reached by inversion (s > 1) and by a pi/6 rotation. */
#include "telvo_atan.h"

#include "telvo_atan_own.h"
#include "telvo_flt_angles.h"

const TELVO_AtanCoefTable_FLT flttelvoAtanCoef = {
    {49.5326347f, 9.40604401f, 48.7010689f, 21.5878696f, 65.7663269f, 48.7010689f}};

#define TELVO_FLT_MIN_NORMAL 1.17549435e-38f /* 0x00800000 */
#define TELVO_TAN_PI12 0.267949194f          /* 0x3E8930A3 */
#define TELVO_INV_SQRT3 0.577350259f         /* 0x3F13CD3A */
#define TELVO_PI3 1.0471975803375244f        /* 0x3F860A92 */
#define TELVO_PI6 0.5235987901687622f        /* 0x3F060A92 */

static float rational(float t, const float c[6]) {
  float z = t * t;
  float n = t * (c[2] + z * (c[0] + z * c[1]));
  float d = c[5] + z * (c[4] + z * (c[3] + z));
  return n / d;
}

FLT TELVO_Atan_FLT(FLT x, const TELVO_AtanCoefTable_FLT *table) {
  float s, t, a, offset, rotated_offset;
  int inverted;
  if (x > -TELVO_FLT_MIN_NORMAL && x < TELVO_FLT_MIN_NORMAL) return x;
  s = x < 0.0f ? -x : x;
  inverted = s > 1.0f;
  if (inverted) {
    s = 1.0f / s;
    offset = TELVO_PI2_HI;
    rotated_offset = TELVO_PI3;
  } else {
    offset = 0.0f;
    rotated_offset = -TELVO_PI6;
  }
  /* atan(s) = pi/6 + atan((s - 1/sqrt3) / (s/sqrt3 + 1)). */
  if (s > TELVO_TAN_PI12) {
    t = (s - TELVO_INV_SQRT3) / (TELVO_INV_SQRT3 * s + 1.0f);
    offset = rotated_offset;
  } else {
    t = s;
  }
  a = rational(t, table->coef);
  a = inverted ? offset - a : a - offset;
  return x < 0.0f ? -a : a;
}

FLT telvo_atan_own_flt(FLT x) { return TELVO_Atan_FLT(x, &flttelvoAtanCoef); }
