/* Recurrent PI controller with anti-windup; the state (Out2, Out3) comes back through In4, In5. */
#include "sf_block.h"
#include "telvo_controllerpiraw.h"

/* Runs one recurrent controller step on a local structure filled from the two coefficients, the
   limits and the fed-back state; float needs no shift. The accumulator and the previous error
   outlive the call only as Out2 and Out3. */
void TELVO_ControllerPIrAW_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT p1, FLT p2, FLT* out1,
                                 FLT* out2, FLT* out3) {
  TELVO_ControllerPIrAWParams_FLT params;
  params.cc1 = p1;
  params.cc2 = p2;
  params.upperLimit = in2;
  params.lowerLimit = in3;
  /* Here the accumulator comes before the previous error, so Out2 must be wired to In4 and Out3 to
     In5. */
  params.acc = in4;
  params.prevError = in5;
  *out1 = TELVO_ControllerPIrAW_FLT(in1, &params);
  *out2 = params.acc;
  *out3 = params.prevError;
}

static void step(SfRecord* block) {
  TELVO_ControllerPIrAW_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                              SF_IN(block, 4, FLT), SF_IN(block, 5, FLT), SF_PARAM(block, 1, FLT),
                              SF_PARAM(block, 2, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT),
                              SF_OUT(block, 3, FLT));
}

SF_BLOCK(TELVO_ControllerPIrAW_SF_FLT, TELVO_ControllerPIrAW_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL, SF_SGL));
