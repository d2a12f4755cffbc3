/* Hysteresis between the thresholds P1 (upper) and P2 (lower) with the
 * outputs P3 and P4; the state (Out2) comes back through In2. */
#include "sf_block.h"
#include "telvo_hyst.h"

void TELVO_Hyst_w_FLT(FLT in1, FLT in2, FLT p1, FLT p2, FLT p3, FLT p4, FLT* out1, FLT* out2) {
  TELVO_HystParams_FLT params;
  params.upperThreshold = p1;
  params.lowerThreshold = p2;
  params.highValue = p3;
  params.lowValue = p4;
  params.state = in2;
  *out1 = TELVO_Hyst_FLT(in1, &params);
  *out2 = params.state;
}

static void step(SfRecord* block) {
  TELVO_Hyst_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_PARAM(block, 1, FLT),
                   SF_PARAM(block, 2, FLT), SF_PARAM(block, 3, FLT), SF_PARAM(block, 4, FLT),
                   SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT));
}

SF_BLOCK(TELVO_Hyst_SF_FLT, TELVO_Hyst_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL));
