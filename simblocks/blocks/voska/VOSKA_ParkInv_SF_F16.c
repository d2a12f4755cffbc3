/* Inverse Park transform: d/q (In1, In2) and the angle's sine and cosine
 * (In3, In4) to alpha/beta (Out1, Out2). */
#include "sf_block.h"
#include "voska_park.h"

void VOSKA_ParkInv_w_F16(F16 in1, F16 in2, F16 in3, F16 in4, F16* out1, F16* out2) {
  OXLEN_Vector2_F16 dq = {in1, in2};
  OXLEN_Vector2_F16 sinCos = {in3, in4};
  OXLEN_Vector2_F16 alphaBeta;
  VOSKA_ParkInv_F16(&alphaBeta, &sinCos, &dq);
  *out1 = alphaBeta.first;
  *out2 = alphaBeta.second;
}

static void step(SfRecord* block) {
  VOSKA_ParkInv_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16), SF_IN(block, 4, F16),
                      SF_OUT(block, 1, F16), SF_OUT(block, 2, F16));
}

SF_BLOCK(VOSKA_ParkInv_SF_F16, VOSKA_ParkInv_w_F16, step, SF_NO_PARAMS,
         SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I16), SF_PORTS(SF_I16, SF_I16));
