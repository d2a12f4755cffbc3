/* Four-quadrant arc tangent of the point (x, y) = (In2, In1), Q31. */
#include "sf_block.h"
#include "telvo_atanyx.h"

void TELVO_AtanYX_w_F32(F32 in1, F32 in2, F32* out1) { *out1 = TELVO_AtanYX_F32(in1, in2); }

static void step(SfRecord* block) {
  TELVO_AtanYX_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_OUT(block, 1, F32));
}

SF_BLOCK(TELVO_AtanYX_SF_F32, TELVO_AtanYX_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32, SF_I32),
         SF_PORTS(SF_I32));
