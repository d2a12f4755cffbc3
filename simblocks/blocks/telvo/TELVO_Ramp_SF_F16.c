/* Ramp toward the target In1, steps limited by P1 (up) and P2 (down); the
 * state (Out2) comes back through In2. */
#include "sf_block.h"
#include "telvo_ramp.h"

void TELVO_Ramp_w_F16(F16 in1, F16 in2, F16 p1, F16 p2, F16* out1, F16* out2) {
  TELVO_RampParams_F16 params;
  params.state = in2;
  params.rampUp = p1;
  params.rampDown = p2;
  *out1 = TELVO_Ramp_F16(in1, &params);
  *out2 = params.state;
}

static void step(SfRecord* block) {
  TELVO_Ramp_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_PARAM(block, 1, F16),
                   SF_PARAM(block, 2, F16), SF_OUT(block, 1, F16), SF_OUT(block, 2, F16));
}

SF_BLOCK(TELVO_Ramp_SF_F16, TELVO_Ramp_w_F16, step, SF_PARAMS(SF_I16, SF_I16), SF_PORTS(SF_I16, SF_I16),
         SF_PORTS(SF_I16, SF_I16));
