/* Standard space-vector modulation: the alpha/beta voltage (In1, In2) to the
 * duty cycles of phases a, b, c (Out1 to Out3) and the sector, 1 to 6 (Out4). */
#include "sf_block.h"
#include "voska_svmstd.h"

void VOSKA_SvmStd_w_F32(F32 in1, F32 in2, F32* out1, F32* out2, F32* out3, uint32_t* out4) {
  OXLEN_Vector2_F32 alphaBeta = {in1, in2};
  OXLEN_Vector3_F32 duty;
  *out4 = VOSKA_SvmStd_F32(&duty, &alphaBeta);
  *out1 = duty.first;
  *out2 = duty.second;
  *out3 = duty.third;
}

static void step(SfRecord* block) {
  VOSKA_SvmStd_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_OUT(block, 1, F32), SF_OUT(block, 2, F32),
                     SF_OUT(block, 3, F32), SF_OUT(block, 4, uint32_t));
}

SF_BLOCK(VOSKA_SvmStd_SF_F32, VOSKA_SvmStd_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I32, SF_U32));
