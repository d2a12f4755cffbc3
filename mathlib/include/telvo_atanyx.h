/* Four-quadrant arc tangent of the point (x, y), y first: an angle in
 * (-pi, pi]. Uses the library's own arc-tangent tables. */
#ifndef TELVO_ATANYX_H
#define TELVO_ATANYX_H

#include "oxlen_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The quotient of the reduced point is exact on the 64-bit build and uses
 * the normalised 16-bit division elsewhere, so the low bits differ. */
F32 TELVO_AtanYX_F32(F32 y, F32 x);
F16 TELVO_AtanYX_F16(F16 y, F16 x);
FLT TELVO_AtanYX_FLT(FLT y, FLT x);

#ifdef __cplusplus
}
#endif

#endif
