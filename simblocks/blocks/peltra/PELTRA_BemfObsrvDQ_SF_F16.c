/* Back-EMF observer in the d/q frame of the angle In6: the angle error (Out1) and the back-EMF estimates
 * (Out2, Out3); the controllers' state, the model terms and the current estimates come back through In7
 * onwards. */
#include "peltra_bemfobsrvdq.h"
#include "sf_block.h"

/* Runs one step of a fixed-point back-EMF observer as a simulation block that itself keeps nothing
   between calls. The step callback hands the ports and parameters to this wrapper, which loads
   them into a structure on the stack, calls the library and copies the results out. The observer's
   memory therefore lives in the model's wiring: Out4 to Out13 have to return as In7 to In16 at the
   next step, each output numbered three below its input. */
void PELTRA_BemfObsrvDQ_w_F16(F16 in1, F16 in2, F16 in3, F16 in4, F16 in5, F16 in6, F16 p1, F16 p2, F16 p3,
                              F16 p4, int16_t p5, F16 p6, F16 p7, F16 p8, F16 p9, F16 p10, F16 p11, F16 p12,
                              F16 p13, uint16_t p14, F32 in7, F16 in8, F32 in9, F16 in10, int32_t in11,
                              int16_t in12, int32_t in13, int16_t in14, F32 in15, F32 in16, F16* out1,
                              F16* out2, F16* out3, F32* out4, F16* out5, F32* out6, F16* out7, int32_t* out8,
                              int16_t* out9, int32_t* out10, int16_t* out11, F32* out12, F32* out13) {
  /* Starts with indeterminate contents, so a setting or state field the library reads has to be
     assigned before the call. emfD and emfQ are only picked up afterwards, as Out2 and Out3. */
  PELTRA_BemfObsrvDQParams_F16 params;
  OXLEN_Vector2_F16 current = {in1, in2};
  OXLEN_Vector2_F16 voltage = {in3, in4};
  params.iGain = p1;
  params.uGain = p2;
  params.wiGain = p3;
  params.eGain = p4;
  params.modelShift = p5;
  params.controllerD.cc1 = p6;
  params.controllerQ.cc1 = p7;
  params.controllerD.cc2 = p8;
  params.controllerQ.cc2 = p9;
  params.controllerD.upperLimit = p10;
  params.controllerQ.upperLimit = p11;
  params.controllerD.lowerLimit = p12;
  params.controllerQ.lowerLimit = p13;
  /* P14 sets the shift of both controllers, while the coefficients and limits above come as d/q
     pairs, from P6 with P7 to P12 with P13. */
  params.controllerD.shift = p14;
  params.controllerQ.shift = p14;
  params.controllerD.acc = in7;
  params.controllerD.prevError = in8;
  params.controllerQ.acc = in9;
  params.controllerQ.prevError = in10;
  /* Each axis carries its model term as a 32-bit low and a 16-bit high part. Both have to come
     back together: Out8 and Out9 for d, Out10 and Out11 for q. */
  params.modelStateDLow = in11;
  params.modelStateDHigh = in12;
  params.modelStateQLow = in13;
  params.modelStateQHigh = in14;
  params.currentEstD = in15;
  params.currentEstQ = in16;
  *out1 = PELTRA_BemfObsrvDQ_F16(&current, &voltage, in5, in6, &params);
  *out2 = params.emfD;
  *out3 = params.emfQ;
  *out4 = params.controllerD.acc;
  *out5 = params.controllerD.prevError;
  *out6 = params.controllerQ.acc;
  *out7 = params.controllerQ.prevError;
  *out8 = params.modelStateDLow;
  *out9 = params.modelStateDHigh;
  *out10 = params.modelStateQLow;
  *out11 = params.modelStateQHigh;
  *out12 = params.currentEstD;
  *out13 = params.currentEstQ;
}

/* Follows the wrapper's argument order, not the port order: the 14 parameters sit between In6 and
   In7. */
static void step(SfRecord* block) {
  PELTRA_BemfObsrvDQ_w_F16(
      SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16), SF_IN(block, 4, F16),
      SF_IN(block, 5, F16), SF_IN(block, 6, F16), SF_PARAM(block, 1, F16), SF_PARAM(block, 2, F16),
      SF_PARAM(block, 3, F16), SF_PARAM(block, 4, F16), SF_PARAM(block, 5, int16_t), SF_PARAM(block, 6, F16),
      SF_PARAM(block, 7, F16), SF_PARAM(block, 8, F16), SF_PARAM(block, 9, F16), SF_PARAM(block, 10, F16),
      SF_PARAM(block, 11, F16), SF_PARAM(block, 12, F16), SF_PARAM(block, 13, F16),
      SF_PARAM(block, 14, uint16_t), SF_IN(block, 7, F32), SF_IN(block, 8, F16), SF_IN(block, 9, F32),
      SF_IN(block, 10, F16), SF_IN(block, 11, int32_t), SF_IN(block, 12, int16_t), SF_IN(block, 13, int32_t),
      SF_IN(block, 14, int16_t), SF_IN(block, 15, F32), SF_IN(block, 16, F32), SF_OUT(block, 1, F16),
      SF_OUT(block, 2, F16), SF_OUT(block, 3, F16), SF_OUT(block, 4, F32), SF_OUT(block, 5, F16),
      SF_OUT(block, 6, F32), SF_OUT(block, 7, F16), SF_OUT(block, 8, int32_t), SF_OUT(block, 9, int16_t),
      SF_OUT(block, 10, int32_t), SF_OUT(block, 11, int16_t), SF_OUT(block, 12, F32), SF_OUT(block, 13, F32));
}

/* The tables are positional and must agree with the types step reads: In11 is read as int32_t, so
   the eleventh input entry is SF_I32. */
SF_BLOCK(PELTRA_BemfObsrvDQ_SF_F16, PELTRA_BemfObsrvDQ_w_F16, step,
         SF_PARAMS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I16,
                   SF_I16, SF_I16, SF_U16),
         SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16, SF_I32,
                  SF_I16, SF_I32, SF_I16, SF_I32, SF_I32),
         SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16, SF_I32, SF_I16,
                  SF_I32, SF_I32));
