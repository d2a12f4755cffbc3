/* Parallel PI controller; the state (Out2, Out3) comes back through In2, In3. */
#include "sf_block.h"
#include "telvo_controllerpip.h"

/* Runs one controller step on a local structure filled from the gains, their shifts and the
   fed-back state, then hands the updated state to the outputs. Nothing is held between calls, so
   breaking the feedback loses the state. */
void TELVO_ControllerPIp_w_F32(F32 in1, F32 in2, F32 in3, F32 p1, int16_t p2, F32 p3, int16_t p4, F32* out1,
                               F32* out2, F32* out3) {
  TELVO_ControllerPIpParams_F32 params;
  params.kp = p1;
  params.kpShift = p2;
  params.ki = p3;
  params.kiShift = p4;
  /* The ports carry the previous error first and the integral second: Out2 belongs to In2, Out3 to
     In3. */
  params.integral = in3;
  params.prevError = in2;
  *out1 = TELVO_ControllerPIp_F32(in1, &params);
  *out2 = params.prevError;
  *out3 = params.integral;
}

static void step(SfRecord* block) {
  TELVO_ControllerPIp_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32),
                            SF_PARAM(block, 1, F32), SF_PARAM(block, 2, int16_t), SF_PARAM(block, 3, F32),
                            SF_PARAM(block, 4, int16_t), SF_OUT(block, 1, F32), SF_OUT(block, 2, F32),
                            SF_OUT(block, 3, F32));
}

SF_BLOCK(TELVO_ControllerPIp_SF_F32, TELVO_ControllerPIp_w_F32, step,
         SF_PARAMS(SF_I32, SF_I16, SF_I32, SF_I16), SF_PORTS(SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I32));
