/* Four-quadrant arc tangent of the point (x, y) = (In2, In1), Q15. */
#include "sf_block.h"
#include "telvo_atanyx.h"

void TELVO_AtanYX_w_F16(F16 in1, F16 in2, F16* out1) { *out1 = TELVO_AtanYX_F16(in1, in2); }

static void step(SfRecord* block) {
  TELVO_AtanYX_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_OUT(block, 1, F16));
}

SF_BLOCK(TELVO_AtanYX_SF_F16, TELVO_AtanYX_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16, SF_I16),
         SF_PORTS(SF_I16));
