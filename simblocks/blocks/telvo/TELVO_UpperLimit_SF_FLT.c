/* In1, or the upper limit P1 where In1 lies above it. The wrapper takes the
 * output pointer before the limit. */
#include "sf_block.h"
#include "telvo_limit.h"

void TELVO_UpperLimit_w_FLT(FLT in1, FLT* out1, FLT p1) {
  TELVO_UpperLimitParams_FLT params;
  params.upperLimit = p1;
  *out1 = TELVO_UpperLimit_FLT(in1, &params);
}

static void step(SfRecord* block) {
  TELVO_UpperLimit_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT), SF_PARAM(block, 1, FLT));
}

SF_BLOCK(TELVO_UpperLimit_SF_FLT, TELVO_UpperLimit_w_FLT, step, SF_PARAMS(SF_SGL), SF_PORTS(SF_SGL),
         SF_PORTS(SF_SGL));
