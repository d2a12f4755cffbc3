/* Ramp toward the target In1, steps limited by P1 (up) and P2 (down); the
 * state (Out2) comes back through In2. */
#include "sf_block.h"
#include "telvo_ramp.h"

void TELVO_Ramp_w_FLT(FLT in1, FLT in2, FLT p1, FLT p2, FLT* out1, FLT* out2) {
  TELVO_RampParams_FLT params;
  params.state = in2;
  params.rampUp = p1;
  params.rampDown = p2;
  *out1 = TELVO_Ramp_FLT(in1, &params);
  *out2 = params.state;
}

static void step(SfRecord* block) {
  TELVO_Ramp_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_PARAM(block, 1, FLT),
                   SF_PARAM(block, 2, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT));
}

SF_BLOCK(TELVO_Ramp_SF_FLT, TELVO_Ramp_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL));
