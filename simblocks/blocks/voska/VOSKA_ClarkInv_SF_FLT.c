/* Inverse Clarke transform: alpha/beta (In1, In2) to the phases a, b, c (Out1 to Out3). */
#include "sf_block.h"
#include "voska_clark.h"

void VOSKA_ClarkInv_w_FLT(FLT in1, FLT in2, FLT* out1, FLT* out2, FLT* out3) {
  OXLEN_Vector2_FLT alphaBeta = {in1, in2};
  OXLEN_Vector3_FLT abc;
  VOSKA_ClarkInv_FLT(&abc, &alphaBeta);
  *out1 = abc.first;
  *out2 = abc.second;
  *out3 = abc.third;
}

static void step(SfRecord* block) {
  VOSKA_ClarkInv_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_OUT(block, 1, FLT),
                       SF_OUT(block, 2, FLT), SF_OUT(block, 3, FLT));
}

SF_BLOCK(VOSKA_ClarkInv_SF_FLT, VOSKA_ClarkInv_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL));
