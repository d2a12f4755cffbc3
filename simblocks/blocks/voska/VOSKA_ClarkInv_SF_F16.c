/* Inverse Clarke transform: alpha/beta (In1, In2) to the phases a, b, c (Out1 to Out3). */
#include "sf_block.h"
#include "voska_clark.h"

void VOSKA_ClarkInv_w_F16(F16 in1, F16 in2, F16* out1, F16* out2, F16* out3) {
  OXLEN_Vector2_F16 alphaBeta = {in1, in2};
  OXLEN_Vector3_F16 abc;
  VOSKA_ClarkInv_F16(&abc, &alphaBeta);
  *out1 = abc.first;
  *out2 = abc.second;
  *out3 = abc.third;
}

static void step(SfRecord* block) {
  VOSKA_ClarkInv_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_OUT(block, 1, F16),
                       SF_OUT(block, 2, F16), SF_OUT(block, 3, F16));
}

SF_BLOCK(VOSKA_ClarkInv_SF_F16, VOSKA_ClarkInv_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16, SF_I16),
         SF_PORTS(SF_I16, SF_I16, SF_I16));
