/* Speed loop: the q current command (Out6) from the required (In1) and measured (In2) speed; the ramp,
 * controller and filter state (Out1, Out2, Out3, Out5) comes back through In8, In7, In6, In3. */
#include "peltra_speedloop.h"
#include "sf_block.h"

/* Advances the speed loop by one step in single precision. Each call starts from an empty struct,
   so gains, limits and the previous state are all loaded before the library runs, and the new
   state is read from the same fields afterwards. Without the feedback wiring, each step would
   start again from whatever the state inputs hold. */
void PELTRA_SpeedLoop_w_FLT(FLT in1, FLT in2, FLT in3, FLT p1, FLT in4, FLT in5, FLT in6, FLT in7, FLT p2,
                            FLT p3, FLT in8, FLT p4, FLT p5, FLT* out1, FLT* out2, FLT* out3, uint16_t* out4,
                            FLT* out5, FLT* out6) {
  PELTRA_SpeedLoopParams_FLT params;
  OXLEN_Vector2_FLT current;
  params.speedFilter.windowFactor = p1;
  params.speedController.kp = p2;
  params.speedController.ki = p3;
  /* With no shifts in the list, the ramp rates move up to P4 and P5; in the F16 block those
     numbers are ki and kiShift. */
  params.speedRamp.rampUp = p4;
  params.speedRamp.rampDown = p5;
  params.speedFilter.acc = in3;
  params.speedController.upperLimit = in4;
  params.speedController.lowerLimit = in5;
  params.speedController.prevError = in6;
  params.speedController.integral = in7;
  params.speedRamp.state = in8;
  PELTRA_SpeedLoop_FLT(in1, in2, &current, &params);
  *out1 = params.speedRamp.state;
  *out2 = params.speedController.integral;
  *out3 = params.speedController.prevError;
  *out4 = (uint16_t)params.speedController.limitFlag;
  *out5 = params.speedFilter.acc;
  *out6 = current.second;
}

/* P1 follows In3, P2 and P3 follow In7, P4 and P5 follow In8. All values read are FLT, so the
   compiler would not notice a wrong index. */
static void step(SfRecord* block) {
  PELTRA_SpeedLoop_w_FLT(
      SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_PARAM(block, 1, FLT),
      SF_IN(block, 4, FLT), SF_IN(block, 5, FLT), SF_IN(block, 6, FLT), SF_IN(block, 7, FLT),
      SF_PARAM(block, 2, FLT), SF_PARAM(block, 3, FLT), SF_IN(block, 8, FLT), SF_PARAM(block, 4, FLT),
      SF_PARAM(block, 5, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT), SF_OUT(block, 3, FLT),
      SF_OUT(block, 4, uint16_t), SF_OUT(block, 5, FLT), SF_OUT(block, 6, FLT));
}

SF_BLOCK(PELTRA_SpeedLoop_SF_FLT, PELTRA_SpeedLoop_w_FLT, step,
         SF_PARAMS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_U16, SF_SGL, SF_SGL));
