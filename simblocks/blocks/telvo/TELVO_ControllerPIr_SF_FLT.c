/* Recurrent PI controller; the state (Out2, Out3) comes back through In2, In3. */
#include "sf_block.h"
#include "telvo_controllerpir.h"

/* Runs one recurrent controller step on a local structure filled from the two coefficients and the
   fed-back state, and returns the updated state for the next step. */
void TELVO_ControllerPIr_w_FLT(FLT in1, FLT in2, FLT in3, FLT p1, FLT p2, FLT* out1, FLT* out2, FLT* out3) {
  TELVO_ControllerPIrParams_FLT params;
  params.cc1 = p1;
  params.cc2 = p2;
  /* In2 is the accumulator and In3 the previous error, matching Out2 and Out3; swapping the wires
     would mix them. */
  params.acc = in2;
  params.prevError = in3;
  *out1 = TELVO_ControllerPIr_FLT(in1, &params);
  *out2 = params.acc;
  *out3 = params.prevError;
}

static void step(SfRecord* block) {
  TELVO_ControllerPIr_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                            SF_PARAM(block, 1, FLT), SF_PARAM(block, 2, FLT), SF_OUT(block, 1, FLT),
                            SF_OUT(block, 2, FLT), SF_OUT(block, 3, FLT));
}

SF_BLOCK(TELVO_ControllerPIr_SF_FLT, TELVO_ControllerPIr_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL, SF_SGL));
