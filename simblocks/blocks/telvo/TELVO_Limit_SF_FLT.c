/* Clamps In1 to [P2, P1]: P1 is the upper limit, P2 the lower. The wrapper
 * takes the output pointer before the limits. */
#include "sf_block.h"
#include "telvo_limit.h"

void TELVO_Limit_w_FLT(FLT in1, FLT* out1, FLT p1, FLT p2) {
  TELVO_LimitParams_FLT params;
  params.lowerLimit = p2;
  params.upperLimit = p1;
  *out1 = TELVO_Limit_FLT(in1, &params);
}

static void step(SfRecord* block) {
  TELVO_Limit_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT), SF_PARAM(block, 1, FLT),
                    SF_PARAM(block, 2, FLT));
}

SF_BLOCK(TELVO_Limit_SF_FLT, TELVO_Limit_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL), SF_PORTS(SF_SGL),
         SF_PORTS(SF_SGL));
