/* Inverse Clarke transform: alpha/beta (In1, In2) to the phases a, b, c (Out1 to Out3). */
#include "sf_block.h"
#include "voska_clark.h"

void VOSKA_ClarkInv_w_F32(F32 in1, F32 in2, F32* out1, F32* out2, F32* out3) {
  OXLEN_Vector2_F32 alphaBeta = {in1, in2};
  OXLEN_Vector3_F32 abc;
  VOSKA_ClarkInv_F32(&abc, &alphaBeta);
  *out1 = abc.first;
  *out2 = abc.second;
  *out3 = abc.third;
}

static void step(SfRecord* block) {
  VOSKA_ClarkInv_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_OUT(block, 1, F32),
                       SF_OUT(block, 2, F32), SF_OUT(block, 3, F32));
}

SF_BLOCK(VOSKA_ClarkInv_SF_F32, VOSKA_ClarkInv_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I32));
