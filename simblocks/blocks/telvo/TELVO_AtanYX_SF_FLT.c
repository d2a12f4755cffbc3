/* Four-quadrant arc tangent of the point (x, y) = (In2, In1), float. */
#include "sf_block.h"
#include "telvo_atanyx.h"

void TELVO_AtanYX_w_FLT(FLT in1, FLT in2, FLT* out1) { *out1 = TELVO_AtanYX_FLT(in1, in2); }

static void step(SfRecord* block) {
  TELVO_AtanYX_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_OUT(block, 1, FLT));
}

SF_BLOCK(TELVO_AtanYX_SF_FLT, TELVO_AtanYX_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL));
