/* Speed loop with field weakening: the d/q current request (Out10, Out11) from the required (In1) and
 * measured (In2) speed; the request in force (In3) is Out11 of the last step, the ramp, controller and filter
 * state comes back through the inputs the port table pairs it with. */
#include "peltra_fwspeedloop.h"
#include "sf_block.h"

/* Runs one step of the single-precision speed loop with field weakening, again with its memory
   wired through the model. Inputs and parameters fill a stack structure, the library updates it
   together with the current vector, and the wrapper copies both to the outputs. The ports are
   numbered as in the fixed-point block, so the same crossed feedback applies, for example Out2 to
   In12 and Out3 to In11. */
void PELTRA_FWSpeedLoop_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT in6, FLT in7, FLT p1, FLT in8,
                              FLT p2, FLT in9, FLT in10, FLT in11, FLT in12, FLT p3, FLT p4, FLT in13,
                              FLT in14, FLT in15, FLT in16, FLT p5, FLT p6, FLT in17, FLT p7, FLT p8, FLT p9,
                              FLT* out1, FLT* out2, FLT* out3, uint16_t* out4, FLT* out5, FLT* out6,
                              uint16_t* out7, FLT* out8, FLT* out9, FLT* out10, FLT* out11) {
  PELTRA_FWSpeedLoopParams_FLT params;
  OXLEN_Vector2_FLT current;
  /* These copies have to outlive the library call, since the structure keeps only their addresses. */
  FLT measuredQ = in4;
  FLT voltageQ = in5;
  FLT voltageLimit = in6;
  current.second = in3;
  params.iqFbck = &measuredQ;
  params.uqReq = &voltageQ;
  params.uqLim = &voltageLimit;
  /* A factor takes the place of the fixed-point block's window shift, so the two blocks' filter
     parameters are not interchangeable. */
  params.speedFilter.windowFactor = p1;
  params.fwFilter.windowFactor = p2;
  /* Without shifts the gains are adjacent: P3 and P4 are kp and ki here, whereas P4 is kpShift in
     the fixed-point block. */
  params.speedController.kp = p3;
  params.speedController.ki = p4;
  params.fwController.kp = p5;
  params.fwController.ki = p6;
  params.speedRamp.rampUp = p7;
  params.speedRamp.rampDown = p8;
  /* This gain has no counterpart among the fixed-point block's parameters. */
  params.fwGain = p9;
  params.speedFilter.acc = in7;
  params.fwFilter.acc = in8;
  params.speedController.upperLimit = in9;
  params.speedController.lowerLimit = in10;
  params.speedController.prevError = in11;
  params.speedController.integral = in12;
  /* In13 and In14 bound the field-weakening controller separately from In9 and In10, which bound
     the speed controller. */
  params.fwController.upperLimit = in13;
  params.fwController.lowerLimit = in14;
  params.fwController.prevError = in15;
  params.fwController.integral = in16;
  /* The ramp state comes in last, on In17, but goes out first, on Out1. */
  params.speedRamp.state = in17;
  PELTRA_FWSpeedLoop_FLT(in1, in2, &current, &params);
  *out1 = params.speedRamp.state;
  *out2 = params.speedController.integral;
  *out3 = params.speedController.prevError;
  *out4 = (uint16_t)params.speedController.limitFlag;
  *out5 = params.fwController.integral;
  *out6 = params.fwController.prevError;
  *out7 = (uint16_t)params.fwController.limitFlag;
  *out8 = params.speedFilter.acc;
  *out9 = params.fwFilter.acc;
  *out10 = current.first;
  *out11 = current.second;
}

/* The arguments are passed by value, so the inputs are all read before the wrapper writes its
   first output. */
static void step(SfRecord* block) {
  PELTRA_FWSpeedLoop_w_FLT(
      SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_IN(block, 4, FLT),
      SF_IN(block, 5, FLT), SF_IN(block, 6, FLT), SF_IN(block, 7, FLT), SF_PARAM(block, 1, FLT),
      SF_IN(block, 8, FLT), SF_PARAM(block, 2, FLT), SF_IN(block, 9, FLT), SF_IN(block, 10, FLT),
      SF_IN(block, 11, FLT), SF_IN(block, 12, FLT), SF_PARAM(block, 3, FLT), SF_PARAM(block, 4, FLT),
      SF_IN(block, 13, FLT), SF_IN(block, 14, FLT), SF_IN(block, 15, FLT), SF_IN(block, 16, FLT),
      SF_PARAM(block, 5, FLT), SF_PARAM(block, 6, FLT), SF_IN(block, 17, FLT), SF_PARAM(block, 7, FLT),
      SF_PARAM(block, 8, FLT), SF_PARAM(block, 9, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT),
      SF_OUT(block, 3, FLT), SF_OUT(block, 4, uint16_t), SF_OUT(block, 5, FLT), SF_OUT(block, 6, FLT),
      SF_OUT(block, 7, uint16_t), SF_OUT(block, 8, FLT), SF_OUT(block, 9, FLT), SF_OUT(block, 10, FLT),
      SF_OUT(block, 11, FLT));
}

/* The limit flags stay SF_U16 at Out4 and Out7 even in this format, matching the uint16_t pointers
   step passes; the other ports are singles. */
SF_BLOCK(PELTRA_FWSpeedLoop_SF_FLT, PELTRA_FWSpeedLoop_w_FLT, step,
         SF_PARAMS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL,
                  SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_U16, SF_SGL, SF_SGL, SF_U16, SF_SGL, SF_SGL, SF_SGL, SF_SGL));
