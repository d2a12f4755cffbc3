/* Field weakening: the d/q current request (Out5, Out6) for the current magnitude In1; the request in force
 * (In3) is Out6 of the last step, the controller and filter state (Out1, Out2, Out4) comes back through In11,
 * In10, In7. */
#include "peltra_fw.h"
#include "sf_block.h"

/* Runs one fixed-point field weakening step and holds no state of its own. step unpacks the block
   record into plain arguments, the wrapper builds the library's parameter struct from them on the
   stack, and after the call the updated fields are copied to the outputs. A state value lasts to
   the next step only if its output is wired back to its input. */
void PELTRA_FW_w_F32(F32 in1, F32 in2, F32 in3, F32 in4, F32 in5, F32 in6, F32 in7, uint16_t p1, F32 in8,
                     F32 in9, F32 in10, F32 in11, F32 p2, int16_t p3, F32 p4, int16_t p5, F32* out1,
                     F32* out2, uint16_t* out3, F32* out4, F32* out5, F32* out6) {
  PELTRA_FWParams_F32 params;
  OXLEN_Vector2_F32 current;
  F32 measuredQ = in4;
  F32 voltageQ = in5;
  F32 voltageLimit = in6;
  /* One field carries the old q request in and the new one out, so it is loaded before the call;
     first is only read afterwards, for Out5. */
  current.second = in3;
  /* These three go in by address: params points into this stack frame and must not outlive the
     call. */
  params.iqFbck = &measuredQ;
  params.uqReq = &voltageQ;
  params.uqLim = &voltageLimit;
  params.fwFilter.windowShift = p1;
  params.fwController.kp = p2;
  params.fwController.kpShift = p3;
  params.fwController.ki = p4;
  params.fwController.kiShift = p5;
  params.fwFilter.acc = in7;
  params.fwController.upperLimit = in8;
  params.fwController.lowerLimit = in9;
  params.fwController.prevError = in10;
  params.fwController.integral = in11;
  PELTRA_FW_F32(in1, in2, &current, &params);
  *out1 = params.fwController.integral;
  *out2 = params.fwController.prevError;
  *out3 = (uint16_t)params.fwController.limitFlag;
  *out4 = params.fwFilter.acc;
  *out5 = current.first;
  *out6 = current.second;
}

/* P1 sits after In7 (filter) and P2 to P5 after In11 (controller); a swapped pair of F32 arguments
   would still compile. */
static void step(SfRecord* block) {
  PELTRA_FW_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32), SF_IN(block, 4, F32),
                  SF_IN(block, 5, F32), SF_IN(block, 6, F32), SF_IN(block, 7, F32),
                  SF_PARAM(block, 1, uint16_t), SF_IN(block, 8, F32), SF_IN(block, 9, F32),
                  SF_IN(block, 10, F32), SF_IN(block, 11, F32), SF_PARAM(block, 2, F32),
                  SF_PARAM(block, 3, int16_t), SF_PARAM(block, 4, F32), SF_PARAM(block, 5, int16_t),
                  SF_OUT(block, 1, F32), SF_OUT(block, 2, F32), SF_OUT(block, 3, uint16_t),
                  SF_OUT(block, 4, F32), SF_OUT(block, 5, F32), SF_OUT(block, 6, F32));
}

SF_BLOCK(PELTRA_FW_SF_F32, PELTRA_FW_w_F32, step, SF_PARAMS(SF_U16, SF_I32, SF_I16, SF_I32, SF_I16),
         SF_PORTS(SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_U16, SF_I32, SF_I32, SF_I32));
