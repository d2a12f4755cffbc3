/* Hysteresis between the thresholds P1 (upper) and P2 (lower) with the
 * outputs P3 and P4; the state (Out2) comes back through In2. */
#include "sf_block.h"
#include "telvo_hyst.h"

void TELVO_Hyst_w_F32(F32 in1, F32 in2, F32 p1, F32 p2, F32 p3, F32 p4, F32* out1, F32* out2) {
  TELVO_HystParams_F32 params;
  params.upperThreshold = p1;
  params.lowerThreshold = p2;
  params.highValue = p3;
  params.lowValue = p4;
  params.state = in2;
  *out1 = TELVO_Hyst_F32(in1, &params);
  *out2 = params.state;
}

static void step(SfRecord* block) {
  TELVO_Hyst_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_PARAM(block, 1, F32),
                   SF_PARAM(block, 2, F32), SF_PARAM(block, 3, F32), SF_PARAM(block, 4, F32),
                   SF_OUT(block, 1, F32), SF_OUT(block, 2, F32));
}

SF_BLOCK(TELVO_Hyst_SF_F32, TELVO_Hyst_w_F32, step, SF_PARAMS(SF_I32, SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32), SF_PORTS(SF_I32, SF_I32));
