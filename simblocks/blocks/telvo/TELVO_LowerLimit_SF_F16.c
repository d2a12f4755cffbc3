/* In1, or the lower limit P1 where In1 lies below it. The wrapper takes the
 * output pointer before the limit. */
#include "sf_block.h"
#include "telvo_limit.h"

void TELVO_LowerLimit_w_F16(F16 in1, F16* out1, F16 p1) {
  TELVO_LowerLimitParams_F16 params;
  params.lowerLimit = p1;
  *out1 = TELVO_LowerLimit_F16(in1, &params);
}

static void step(SfRecord* block) {
  TELVO_LowerLimit_w_F16(SF_IN(block, 1, F16), SF_OUT(block, 1, F16), SF_PARAM(block, 1, F16));
}

SF_BLOCK(TELVO_LowerLimit_SF_F16, TELVO_LowerLimit_w_F16, step, SF_PARAMS(SF_I16), SF_PORTS(SF_I16),
         SF_PORTS(SF_I16));
