/* Parallel PI controller with anti-windup; Out2 is the limit flag, the state (Out3, Out4) comes back through
 * In4, In5. */
#include "sf_block.h"
#include "telvo_controllerpipaw.h"

/* Runs one controller step on a parameter structure built afresh on each call from the gains,
   their shifts, the limits and the fed-back state. The structure is local, so the controller
   remembers only what the model routes from Out3 to In4 and from Out4 to In5. */
void TELVO_ControllerPIpAW_w_F16(F16 in1, F16 in2, F16 in3, F16 in4, F32 in5, F16 p1, int16_t p2, F16 p3,
                                 int16_t p4, F16* out1, uint16_t* out2, F16* out3, F32* out4) {
  TELVO_ControllerPIpAWParams_F16 params;
  params.kp = p1;
  params.kpShift = p2;
  params.ki = p3;
  params.kiShift = p4;
  params.upperLimit = in2;
  params.lowerLimit = in3;
  /* The state must be loaded before the call and copied out after it, since the controller works
     on this structure. */
  params.prevError = in4;
  params.integral = in5;
  *out1 = TELVO_ControllerPIpAW_F16(in1, &params);
  *out2 = (uint16_t)params.limitFlag;
  *out3 = params.prevError;
  *out4 = params.integral;
}

static void step(SfRecord* block) {
  TELVO_ControllerPIpAW_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16),
                              SF_IN(block, 4, F16), SF_IN(block, 5, F32), SF_PARAM(block, 1, F16),
                              SF_PARAM(block, 2, int16_t), SF_PARAM(block, 3, F16),
                              SF_PARAM(block, 4, int16_t), SF_OUT(block, 1, F16), SF_OUT(block, 2, uint16_t),
                              SF_OUT(block, 3, F16), SF_OUT(block, 4, F32));
}

/* The integral is 32 bits wide at In5 and Out4, while the error stays at 16 bits. */
SF_BLOCK(TELVO_ControllerPIpAW_SF_F16, TELVO_ControllerPIpAW_w_F16, step,
         SF_PARAMS(SF_I16, SF_I16, SF_I16, SF_I16), SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I32),
         SF_PORTS(SF_I16, SF_U16, SF_I16, SF_I32));
