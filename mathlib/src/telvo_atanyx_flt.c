/* Float four-quadrant arc tangent: exact constants on the diagonals and the
 * axes, the arc tangent of the ratio elsewhere. */
#include "telvo_atanyx.h"

#include "telvo_atan_own.h"
#include "telvo_flt_angles.h"

FLT TELVO_AtanYX_FLT(FLT y, FLT x) {
  if (y == 0.0f && x == 0.0f) return 0.0f;
  if (x >= 0.0f) {
    if (y == x) return TELVO_PI4;
    if (y == -x) return -TELVO_PI4;
    if (x == 0.0f) return y < 0.0f ? -TELVO_PI2_HI : TELVO_PI2_HI;
    return telvo_atan_own_flt(y / x);
  }
  if (y >= 0.0f) {
    if (y == -x) return TELVO_3PI4;
    return TELVO_PI_HI + telvo_atan_own_flt(y / x);
  }
  if (y == x) return -TELVO_3PI4;
  return -TELVO_PI_HI + telvo_atan_own_flt(y / x);
}
