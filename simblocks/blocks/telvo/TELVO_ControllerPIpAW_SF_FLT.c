/* Parallel PI controller with anti-windup; Out2 is the limit flag, the state (Out3, Out4) comes back through
 * In4, In5. */
#include "sf_block.h"
#include "telvo_controllerpipaw.h"

/* Runs one controller step on a parameter structure filled from the ports and the two gains, which
   need no shifts in float. The structure lives for one call only, so the previous error and the
   integral survive between steps only through the feedback from Out3 to In4 and from Out4 to In5. */
void TELVO_ControllerPIpAW_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT p1, FLT p2, FLT* out1,
                                 uint16_t* out2, FLT* out3, FLT* out4) {
  TELVO_ControllerPIpAWParams_FLT params;
  params.kp = p1;
  params.ki = p2;
  /* The limits are input ports, not parameters, so they can change from step to step. */
  params.upperLimit = in2;
  params.lowerLimit = in3;
  params.prevError = in4;
  params.integral = in5;
  *out1 = TELVO_ControllerPIpAW_FLT(in1, &params);
  *out2 = (uint16_t)params.limitFlag;
  *out3 = params.prevError;
  *out4 = params.integral;
}

static void step(SfRecord* block) {
  TELVO_ControllerPIpAW_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                              SF_IN(block, 4, FLT), SF_IN(block, 5, FLT), SF_PARAM(block, 1, FLT),
                              SF_PARAM(block, 2, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, uint16_t),
                              SF_OUT(block, 3, FLT), SF_OUT(block, 4, FLT));
}

SF_BLOCK(TELVO_ControllerPIpAW_SF_FLT, TELVO_ControllerPIpAW_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_U16, SF_SGL, SF_SGL));
