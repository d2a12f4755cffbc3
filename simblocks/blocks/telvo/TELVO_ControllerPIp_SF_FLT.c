/* Parallel PI controller; the state (Out2, Out3) comes back through In2, In3. */
#include "sf_block.h"
#include "telvo_controllerpip.h"

/* Runs one controller step on a local structure filled from the two gains and the fed-back state,
   and returns the state afterwards for the next step. */
void TELVO_ControllerPIp_w_FLT(FLT in1, FLT in2, FLT in3, FLT p1, FLT p2, FLT* out1, FLT* out2, FLT* out3) {
  TELVO_ControllerPIpParams_FLT params;
  params.kp = p1;
  params.ki = p2;
  /* In3 is the integral and In2 the previous error, the same order as Out3 and Out2. */
  params.integral = in3;
  params.prevError = in2;
  *out1 = TELVO_ControllerPIp_FLT(in1, &params);
  *out2 = params.prevError;
  *out3 = params.integral;
}

static void step(SfRecord* block) {
  TELVO_ControllerPIp_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                            SF_PARAM(block, 1, FLT), SF_PARAM(block, 2, FLT), SF_OUT(block, 1, FLT),
                            SF_OUT(block, 2, FLT), SF_OUT(block, 3, FLT));
}

SF_BLOCK(TELVO_ControllerPIp_SF_FLT, TELVO_ControllerPIp_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL, SF_SGL));
