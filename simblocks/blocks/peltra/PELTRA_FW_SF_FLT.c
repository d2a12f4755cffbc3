/* Field weakening: the d/q current request (Out5, Out6) for the current magnitude In1; the request in force
 * (In3) is Out6 of the last step, the controller and filter state (Out1, Out2, Out4) comes back through In11,
 * In10, In7. */
#include "peltra_fw.h"
#include "sf_block.h"

/* Runs one field weakening step in single precision, with the state held outside the block. The
   wrapper loads gains, limits and the fed-back state into a fresh struct, lets the library update
   it in place, then reads the state and the d/q request back out. Here the filter takes a factor
   and the gains carry no shifts, so the parameter list is shorter than that of the F32 block. */
void PELTRA_FW_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT in6, FLT in7, FLT p1, FLT in8, FLT in9,
                     FLT in10, FLT in11, FLT p2, FLT p3, FLT p4, FLT* out1, FLT* out2, uint16_t* out3,
                     FLT* out4, FLT* out5, FLT* out6) {
  PELTRA_FWParams_FLT params;
  OXLEN_Vector2_FLT current;
  FLT measuredQ = in4;
  FLT voltageQ = in5;
  FLT voltageLimit = in6;
  current.second = in3;
  params.iqFbck = &measuredQ;
  params.uqReq = &voltageQ;
  params.uqLim = &voltageLimit;
  params.fwFilter.windowFactor = p1;
  params.fwController.kp = p2;
  params.fwController.ki = p3;
  /* P4 is fwGain here but ki in the F32 block, where P3 is kpShift: parameter values cannot be
     moved between the two by number. */
  params.fwGain = p4;
  params.fwFilter.acc = in7;
  /* The limits arrive as signals, not parameters, so they can differ from step to step. */
  params.fwController.upperLimit = in8;
  params.fwController.lowerLimit = in9;
  params.fwController.prevError = in10;
  params.fwController.integral = in11;
  PELTRA_FW_FLT(in1, in2, &current, &params);
  *out1 = params.fwController.integral;
  *out2 = params.fwController.prevError;
  *out3 = (uint16_t)params.fwController.limitFlag;
  *out4 = params.fwFilter.acc;
  *out5 = current.first;
  *out6 = current.second;
}

static void step(SfRecord* block) {
  PELTRA_FW_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_IN(block, 4, FLT),
                  SF_IN(block, 5, FLT), SF_IN(block, 6, FLT), SF_IN(block, 7, FLT), SF_PARAM(block, 1, FLT),
                  SF_IN(block, 8, FLT), SF_IN(block, 9, FLT), SF_IN(block, 10, FLT), SF_IN(block, 11, FLT),
                  SF_PARAM(block, 2, FLT), SF_PARAM(block, 3, FLT), SF_PARAM(block, 4, FLT),
                  SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT), SF_OUT(block, 3, uint16_t),
                  SF_OUT(block, 4, FLT), SF_OUT(block, 5, FLT), SF_OUT(block, 6, FLT));
}

/* The only port that is not single precision is Out3, the limit flag, cast to uint16_t to match
   SF_U16. */
SF_BLOCK(PELTRA_FW_SF_FLT, PELTRA_FW_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_U16, SF_SGL, SF_SGL, SF_SGL));
