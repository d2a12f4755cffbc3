/* Speed loop with field weakening: the d/q current request (Out10, Out11) from the required (In1) and
 * measured (In2) speed; the request in force (In3) is Out11 of the last step, the ramp, controller and filter
 * state comes back through the inputs the port table pairs it with. */
#include "peltra_fwspeedloop.h"
#include "sf_block.h"

/* Runs one step of the fixed-point speed loop with field weakening as a simulation block whose
   memory is wired outside it. The wrapper loads the filters, both controllers and the ramp from
   inputs and parameters, calls the library, and returns the new state beside the current request.
   The feedback is not in port order: Out1 returns to In17, Out2 to In12, Out3 to In11, Out5 to
   In16, Out6 to In15, Out8 to In7, Out9 to In8 and Out11 to In3. */
void PELTRA_FWSpeedLoop_w_F32(F32 in1, F32 in2, F32 in3, F32 in4, F32 in5, F32 in6, F32 in7, uint16_t p1,
                              F32 in8, uint16_t p2, F32 in9, F32 in10, F32 in11, F32 in12, F32 p3, int16_t p4,
                              F32 p5, int16_t p6, F32 in13, F32 in14, F32 in15, F32 in16, F32 p7, int16_t p8,
                              F32 p9, int16_t p10, F32 in17, F32 p11, F32 p12, F32* out1, F32* out2,
                              F32* out3, uint16_t* out4, F32* out5, F32* out6, uint16_t* out7, F32* out8,
                              F32* out9, F32* out10, F32* out11) {
  PELTRA_FWSpeedLoopParams_F32 params;
  OXLEN_Vector2_F32 current;
  /* Local copies give the structure's three pointers something to point at for the length of the
     call. */
  F32 measuredQ = in4;
  F32 voltageQ = in5;
  F32 voltageLimit = in6;
  /* Only the second component is loaded: it carries the q request in force into the call, and the
     same field leaves as Out11. */
  current.second = in3;
  params.iqFbck = &measuredQ;
  params.uqReq = &voltageQ;
  params.uqLim = &voltageLimit;
  params.speedFilter.windowShift = p1;
  params.fwFilter.windowShift = p2;
  /* Each gain is followed by its own signed shift, so a gain and its shift have to be changed as a
     pair. */
  params.speedController.kp = p3;
  params.speedController.kpShift = p4;
  params.speedController.ki = p5;
  params.speedController.kiShift = p6;
  params.fwController.kp = p7;
  params.fwController.kpShift = p8;
  params.fwController.ki = p9;
  params.fwController.kiShift = p10;
  params.speedRamp.rampUp = p11;
  params.speedRamp.rampDown = p12;
  params.speedFilter.acc = in7;
  params.fwFilter.acc = in8;
  /* The limits of both controllers arrive on ports, not as parameters, so the model can move them
     from step to step. */
  params.speedController.upperLimit = in9;
  params.speedController.lowerLimit = in10;
  /* The previous error enters before the integral but leaves after it, as Out3 and Out2. Both are
     32-bit, so crossed wires would not show up as a type mismatch. */
  params.speedController.prevError = in11;
  params.speedController.integral = in12;
  params.fwController.upperLimit = in13;
  params.fwController.lowerLimit = in14;
  params.fwController.prevError = in15;
  params.fwController.integral = in16;
  params.speedRamp.state = in17;
  PELTRA_FWSpeedLoop_F32(in1, in2, &current, &params);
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

/* Parameters are interleaved with the inputs to match the wrapper: P1 follows In7 and P2 follows
   In8, each beside its filter's accumulator. */
static void step(SfRecord* block) {
  PELTRA_FWSpeedLoop_w_F32(
      SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32), SF_IN(block, 4, F32),
      SF_IN(block, 5, F32), SF_IN(block, 6, F32), SF_IN(block, 7, F32), SF_PARAM(block, 1, uint16_t),
      SF_IN(block, 8, F32), SF_PARAM(block, 2, uint16_t), SF_IN(block, 9, F32), SF_IN(block, 10, F32),
      SF_IN(block, 11, F32), SF_IN(block, 12, F32), SF_PARAM(block, 3, F32), SF_PARAM(block, 4, int16_t),
      SF_PARAM(block, 5, F32), SF_PARAM(block, 6, int16_t), SF_IN(block, 13, F32), SF_IN(block, 14, F32),
      SF_IN(block, 15, F32), SF_IN(block, 16, F32), SF_PARAM(block, 7, F32), SF_PARAM(block, 8, int16_t),
      SF_PARAM(block, 9, F32), SF_PARAM(block, 10, int16_t), SF_IN(block, 17, F32), SF_PARAM(block, 11, F32),
      SF_PARAM(block, 12, F32), SF_OUT(block, 1, F32), SF_OUT(block, 2, F32), SF_OUT(block, 3, F32),
      SF_OUT(block, 4, uint16_t), SF_OUT(block, 5, F32), SF_OUT(block, 6, F32), SF_OUT(block, 7, uint16_t),
      SF_OUT(block, 8, F32), SF_OUT(block, 9, F32), SF_OUT(block, 10, F32), SF_OUT(block, 11, F32));
}

/* Out4 and Out7 are the limit flags, the only 16-bit outputs; no input takes them back. */
SF_BLOCK(PELTRA_FWSpeedLoop_SF_F32, PELTRA_FWSpeedLoop_w_F32, step,
         SF_PARAMS(SF_U16, SF_U16, SF_I32, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16, SF_I32,
                   SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32,
                  SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I32, SF_U16, SF_I32, SF_I32, SF_U16, SF_I32, SF_I32, SF_I32, SF_I32));
