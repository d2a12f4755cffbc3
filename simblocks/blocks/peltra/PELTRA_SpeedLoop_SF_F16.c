/* Speed loop: the q current command (Out6) from the required (In1) and measured (In2) speed; the ramp,
 * controller and filter state (Out1, Out2, Out3, Out5) comes back through In8, In7, In6, In3. */
#include "peltra_speedloop.h"
#include "sf_block.h"

/* Advances the speed loop by one step on 16-bit signals. The arguments come grouped by the part
   they feed: In3 and P1 the speed filter, In4 to In7 and P2 to P5 the controller, In8, P6 and P7
   the ramp. The wrapper fills a struct on the stack with them, and the library call changes it in
   place before the state is copied out. */
void PELTRA_SpeedLoop_w_F16(F16 in1, F16 in2, F32 in3, uint16_t p1, F16 in4, F16 in5, F16 in6, F32 in7,
                            F16 p2, int16_t p3, F16 p4, int16_t p5, F32 in8, F32 p6, F32 p7, F32* out1,
                            F32* out2, F16* out3, uint16_t* out4, F32* out5, F16* out6) {
  PELTRA_SpeedLoopParams_F16 params;
  /* The library fills a whole vector, but only second leaves the block; first is dropped. */
  OXLEN_Vector2_F16 current;
  params.speedFilter.windowShift = p1;
  params.speedController.kp = p2;
  params.speedController.kpShift = p3;
  params.speedController.ki = p4;
  params.speedController.kiShift = p5;
  params.speedRamp.rampUp = p6;
  params.speedRamp.rampDown = p7;
  /* The filter accumulator, the integral and the ramp state are F32 beside F16 signals; a 16-bit
     port in their feedback path would cut off half of each. */
  params.speedFilter.acc = in3;
  params.speedController.upperLimit = in4;
  params.speedController.lowerLimit = in5;
  params.speedController.prevError = in6;
  params.speedController.integral = in7;
  params.speedRamp.state = in8;
  PELTRA_SpeedLoop_F16(in1, in2, &current, &params);
  *out1 = params.speedRamp.state;
  *out2 = params.speedController.integral;
  *out3 = params.speedController.prevError;
  *out4 = (uint16_t)params.speedController.limitFlag;
  *out5 = params.speedFilter.acc;
  *out6 = current.second;
}

static void step(SfRecord* block) {
  PELTRA_SpeedLoop_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F32),
                         SF_PARAM(block, 1, uint16_t), SF_IN(block, 4, F16), SF_IN(block, 5, F16),
                         SF_IN(block, 6, F16), SF_IN(block, 7, F32), SF_PARAM(block, 2, F16),
                         SF_PARAM(block, 3, int16_t), SF_PARAM(block, 4, F16), SF_PARAM(block, 5, int16_t),
                         SF_IN(block, 8, F32), SF_PARAM(block, 6, F32), SF_PARAM(block, 7, F32),
                         SF_OUT(block, 1, F32), SF_OUT(block, 2, F32), SF_OUT(block, 3, F16),
                         SF_OUT(block, 4, uint16_t), SF_OUT(block, 5, F32), SF_OUT(block, 6, F16));
}

/* Entries go by position and must match the types step uses: the sixth and seventh parameters, the
   ramp rates, are SF_I32 after four SF_I16. */
SF_BLOCK(PELTRA_SpeedLoop_SF_F16, PELTRA_SpeedLoop_w_F16, step,
         SF_PARAMS(SF_U16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I32, SF_I32),
         SF_PORTS(SF_I16, SF_I16, SF_I32, SF_I16, SF_I16, SF_I16, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I16, SF_U16, SF_I32, SF_I16));
