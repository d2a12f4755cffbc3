/* Standard space-vector modulation: the alpha/beta voltage (In1, In2) to the
 * duty cycles of phases a, b, c (Out1 to Out3) and the sector, 1 to 6 (Out4). */
#include "sf_block.h"
#include "voska_svmstd.h"

void VOSKA_SvmStd_w_FLT(FLT in1, FLT in2, FLT* out1, FLT* out2, FLT* out3, uint32_t* out4) {
  OXLEN_Vector2_FLT alphaBeta = {in1, in2};
  OXLEN_Vector3_FLT duty;
  *out4 = VOSKA_SvmStd_FLT(&duty, &alphaBeta);
  *out1 = duty.first;
  *out2 = duty.second;
  *out3 = duty.third;
}

static void step(SfRecord* block) {
  VOSKA_SvmStd_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT),
                     SF_OUT(block, 3, FLT), SF_OUT(block, 4, uint32_t));
}

SF_BLOCK(VOSKA_SvmStd_SF_FLT, VOSKA_SvmStd_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_U32));
