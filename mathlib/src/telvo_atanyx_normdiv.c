/* The F32 four-quadrant arc tangent of the 32-bit builds and the simulation:
 * the normalised 16-bit division. */
#include "telvo_atanyx.h"

#include "telvo_atanyx_kernel.h"
#include "telvo_atanyx_quotient.h"

F32 TELVO_AtanYX_F32(F32 y, F32 x) { return telvo_atanyx_f32(y, x, telvo_quotient_normalised_f32); }
