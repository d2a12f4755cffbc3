/* Back-EMF observer in the d/q frame of the angle In6: the angle error (Out1) and the back-EMF estimates
 * (Out2, Out3); the controllers' state, the model terms and the current estimates come back through In7
 * onwards. */
#include "peltra_bemfobsrvdq.h"
#include "sf_block.h"

/* Runs one step of the single-precision back-EMF observer as a simulation block without memory of
   its own. Values pass from the ports through step into this wrapper, which fills a stack
   structure, calls the library and writes the updated fields to the outputs. The next step
   continues correctly only if Out4 to Out11 return as In7 to In14, again three numbers apart. */
void PELTRA_BemfObsrvDQ_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT in6, FLT p1, FLT p2, FLT p3,
                              FLT p4, FLT p5, FLT p6, FLT p7, FLT p8, FLT p9, FLT p10, FLT p11, FLT p12,
                              FLT in7, FLT in8, FLT in9, FLT in10, FLT in11, FLT in12, FLT in13, FLT in14,
                              FLT* out1, FLT* out2, FLT* out3, FLT* out4, FLT* out5, FLT* out6, FLT* out7,
                              FLT* out8, FLT* out9, FLT* out10, FLT* out11) {
  /* Lives for one call only, so the state fields have to be reloaded from the inputs each time
     along with the gains and limits. */
  PELTRA_BemfObsrvDQParams_FLT params;
  OXLEN_Vector2_FLT current = {in1, in2};
  OXLEN_Vector2_FLT voltage = {in3, in4};
  params.iGain = p1;
  params.uGain = p2;
  params.wiGain = p3;
  params.eGain = p4;
  /* No shifts exist in this format, so the numbering differs from the fixed-point block: P5 is the
     d controller's cc1 here but modelShift there. Parameter lists cannot be carried over by
     position. */
  params.controllerD.cc1 = p5;
  params.controllerQ.cc1 = p6;
  params.controllerD.cc2 = p7;
  params.controllerQ.cc2 = p8;
  params.controllerD.upperLimit = p9;
  params.controllerQ.upperLimit = p10;
  params.controllerD.lowerLimit = p11;
  params.controllerQ.lowerLimit = p12;
  params.controllerD.acc = in7;
  params.controllerD.prevError = in8;
  params.controllerQ.acc = in9;
  params.controllerQ.prevError = in10;
  /* One single per axis replaces the low and high parts of the fixed-point block, which moves the
     current estimates up to In13 and In14 from In15 and In16. */
  params.modelStateD = in11;
  params.modelStateQ = in12;
  params.currentEstD = in13;
  params.currentEstQ = in14;
  *out1 = PELTRA_BemfObsrvDQ_FLT(&current, &voltage, in5, in6, &params);
  *out2 = params.emfD;
  *out3 = params.emfQ;
  *out4 = params.controllerD.acc;
  *out5 = params.controllerD.prevError;
  *out6 = params.controllerQ.acc;
  *out7 = params.controllerQ.prevError;
  *out8 = params.modelStateD;
  *out9 = params.modelStateQ;
  *out10 = params.currentEstD;
  *out11 = params.currentEstQ;
}

/* Static, so that each block source can have its own function of this name. */
static void step(SfRecord* block) {
  PELTRA_BemfObsrvDQ_w_FLT(
      SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_IN(block, 4, FLT),
      SF_IN(block, 5, FLT), SF_IN(block, 6, FLT), SF_PARAM(block, 1, FLT), SF_PARAM(block, 2, FLT),
      SF_PARAM(block, 3, FLT), SF_PARAM(block, 4, FLT), SF_PARAM(block, 5, FLT), SF_PARAM(block, 6, FLT),
      SF_PARAM(block, 7, FLT), SF_PARAM(block, 8, FLT), SF_PARAM(block, 9, FLT), SF_PARAM(block, 10, FLT),
      SF_PARAM(block, 11, FLT), SF_PARAM(block, 12, FLT), SF_IN(block, 7, FLT), SF_IN(block, 8, FLT),
      SF_IN(block, 9, FLT), SF_IN(block, 10, FLT), SF_IN(block, 11, FLT), SF_IN(block, 12, FLT),
      SF_IN(block, 13, FLT), SF_IN(block, 14, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT),
      SF_OUT(block, 3, FLT), SF_OUT(block, 4, FLT), SF_OUT(block, 5, FLT), SF_OUT(block, 6, FLT),
      SF_OUT(block, 7, FLT), SF_OUT(block, 8, FLT), SF_OUT(block, 9, FLT), SF_OUT(block, 10, FLT),
      SF_OUT(block, 11, FLT));
}

/* With every entry SF_SGL, two swapped ports or parameters look the same here; only the numbers in
   step and the wrapper's assignments tell them apart. */
SF_BLOCK(PELTRA_BemfObsrvDQ_SF_FLT, PELTRA_BemfObsrvDQ_w_FLT, step,
         SF_PARAMS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL,
                   SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL,
                  SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL));
