/* Clamps In1 to [P2, P1]: P1 is the upper limit, P2 the lower. The wrapper
 * takes the output pointer before the limits. */
#include "sf_block.h"
#include "telvo_limit.h"

void TELVO_Limit_w_F32(F32 in1, F32* out1, F32 p1, F32 p2) {
  TELVO_LimitParams_F32 params;
  params.lowerLimit = p2;
  params.upperLimit = p1;
  *out1 = TELVO_Limit_F32(in1, &params);
}

static void step(SfRecord* block) {
  TELVO_Limit_w_F32(SF_IN(block, 1, F32), SF_OUT(block, 1, F32), SF_PARAM(block, 1, F32),
                    SF_PARAM(block, 2, F32));
}

SF_BLOCK(TELVO_Limit_SF_F32, TELVO_Limit_w_F32, step, SF_PARAMS(SF_I32, SF_I32), SF_PORTS(SF_I32),
         SF_PORTS(SF_I32));
