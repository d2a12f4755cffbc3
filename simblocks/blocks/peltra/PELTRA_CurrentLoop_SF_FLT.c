/* Current loop: the d/q voltage (Out5, Out6) from the required (In2, In3) and measured (In4, In5) currents;
 * the controllers' state (Out1 to Out4) comes back through In6 to In9. The library sets both controllers'
 * limits from the DC-bus voltage In1. */
#include "peltra_currentloop.h"
#include "sf_block.h"

void PELTRA_CurrentLoop_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT in6, FLT in7, FLT p1, FLT p2,
                              FLT in8, FLT in9, FLT p3, FLT p4, FLT* out1, FLT* out2, FLT* out3, FLT* out4,
                              FLT* out5, FLT* out6) {
  PELTRA_CurrentLoopParams_FLT params;
  OXLEN_Vector2_FLT required = {in2, in3};
  OXLEN_Vector2_FLT measured = {in4, in5};
  OXLEN_Vector2_FLT voltage;
  params.controllerD.cc1 = p1;
  params.controllerD.cc2 = p2;
  params.controllerQ.cc1 = p3;
  params.controllerQ.cc2 = p4;
  params.controllerD.acc = in6;
  params.controllerD.prevError = in7;
  params.controllerQ.acc = in8;
  params.controllerQ.prevError = in9;
  params.currentReq = &required;
  params.currentMeas = &measured;
  PELTRA_CurrentLoop_FLT(in1, &voltage, &params);
  *out1 = params.controllerD.acc;
  *out2 = params.controllerD.prevError;
  *out3 = params.controllerQ.acc;
  *out4 = params.controllerQ.prevError;
  *out5 = voltage.first;
  *out6 = voltage.second;
}

static void step(SfRecord* block) {
  PELTRA_CurrentLoop_w_FLT(
      SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_IN(block, 4, FLT),
      SF_IN(block, 5, FLT), SF_IN(block, 6, FLT), SF_IN(block, 7, FLT), SF_PARAM(block, 1, FLT),
      SF_PARAM(block, 2, FLT), SF_IN(block, 8, FLT), SF_IN(block, 9, FLT), SF_PARAM(block, 3, FLT),
      SF_PARAM(block, 4, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT), SF_OUT(block, 3, FLT),
      SF_OUT(block, 4, FLT), SF_OUT(block, 5, FLT), SF_OUT(block, 6, FLT));
}

SF_BLOCK(PELTRA_CurrentLoop_SF_FLT, PELTRA_CurrentLoop_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL));
