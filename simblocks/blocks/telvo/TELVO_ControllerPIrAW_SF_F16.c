/* Recurrent PI controller with anti-windup; the state (Out2, Out3) comes back through In4, In5. */
#include "sf_block.h"
#include "telvo_controllerpiraw.h"

/* Runs one recurrent controller step on a local structure that takes the two coefficients and
   their common shift from the parameters, the limits from In2 and In3, and the state from In4 and
   In5. The updated state leaves through Out2 and Out3. */
void TELVO_ControllerPIrAW_w_F16(F16 in1, F16 in2, F16 in3, F32 in4, F16 in5, F16 p1, F16 p2, uint16_t p3,
                                 F16* out1, F32* out2, F16* out3) {
  TELVO_ControllerPIrAWParams_F16 params;
  params.cc1 = p1;
  params.cc2 = p2;
  params.shift = p3;
  params.upperLimit = in2;
  params.lowerLimit = in3;
  /* The accumulator is 32 bits wide although the signals are 16, so In4 and Out2 are F32. */
  params.acc = in4;
  params.prevError = in5;
  *out1 = TELVO_ControllerPIrAW_F16(in1, &params);
  *out2 = params.acc;
  *out3 = params.prevError;
}

static void step(SfRecord* block) {
  TELVO_ControllerPIrAW_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16),
                              SF_IN(block, 4, F32), SF_IN(block, 5, F16), SF_PARAM(block, 1, F16),
                              SF_PARAM(block, 2, F16), SF_PARAM(block, 3, uint16_t), SF_OUT(block, 1, F16),
                              SF_OUT(block, 2, F32), SF_OUT(block, 3, F16));
}

SF_BLOCK(TELVO_ControllerPIrAW_SF_F16, TELVO_ControllerPIrAW_w_F16, step, SF_PARAMS(SF_I16, SF_I16, SF_U16),
         SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I32, SF_I16), SF_PORTS(SF_I16, SF_I32, SF_I16));
