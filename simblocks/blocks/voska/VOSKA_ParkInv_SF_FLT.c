/* Inverse Park transform: d/q (In1, In2) and the angle's sine and cosine
 * (In3, In4) to alpha/beta (Out1, Out2). */
#include "sf_block.h"
#include "voska_park.h"

void VOSKA_ParkInv_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT* out1, FLT* out2) {
  OXLEN_Vector2_FLT dq = {in1, in2};
  OXLEN_Vector2_FLT sinCos = {in3, in4};
  OXLEN_Vector2_FLT alphaBeta;
  VOSKA_ParkInv_FLT(&alphaBeta, &sinCos, &dq);
  *out1 = alphaBeta.first;
  *out2 = alphaBeta.second;
}

static void step(SfRecord* block) {
  VOSKA_ParkInv_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_IN(block, 4, FLT),
                      SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT));
}

SF_BLOCK(VOSKA_ParkInv_SF_FLT, VOSKA_ParkInv_w_FLT, step, SF_NO_PARAMS,
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL));
