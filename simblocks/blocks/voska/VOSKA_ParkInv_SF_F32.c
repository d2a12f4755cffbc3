/* Inverse Park transform: d/q (In1, In2) and the angle's sine and cosine
 * (In3, In4) to alpha/beta (Out1, Out2). */
#include "sf_block.h"
#include "voska_park.h"

void VOSKA_ParkInv_w_F32(F32 in1, F32 in2, F32 in3, F32 in4, F32* out1, F32* out2) {
  OXLEN_Vector2_F32 dq = {in1, in2};
  OXLEN_Vector2_F32 sinCos = {in3, in4};
  OXLEN_Vector2_F32 alphaBeta;
  VOSKA_ParkInv_F32(&alphaBeta, &sinCos, &dq);
  *out1 = alphaBeta.first;
  *out2 = alphaBeta.second;
}

static void step(SfRecord* block) {
  VOSKA_ParkInv_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32), SF_IN(block, 4, F32),
                      SF_OUT(block, 1, F32), SF_OUT(block, 2, F32));
}

SF_BLOCK(VOSKA_ParkInv_SF_F32, VOSKA_ParkInv_w_F32, step, SF_NO_PARAMS,
         SF_PORTS(SF_I32, SF_I32, SF_I32, SF_I32), SF_PORTS(SF_I32, SF_I32));
