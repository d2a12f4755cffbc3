/* Standard space-vector modulation: the alpha/beta voltage (In1, In2) to the
 * duty cycles of phases a, b, c (Out1 to Out3) and the sector, 1 to 6 (Out4). */
#include "sf_block.h"
#include "voska_svmstd.h"

void VOSKA_SvmStd_w_F16(F16 in1, F16 in2, F16* out1, F16* out2, F16* out3, uint16_t* out4) {
  OXLEN_Vector2_F16 alphaBeta = {in1, in2};
  OXLEN_Vector3_F16 duty;
  *out4 = VOSKA_SvmStd_F16(&duty, &alphaBeta);
  *out1 = duty.first;
  *out2 = duty.second;
  *out3 = duty.third;
}

static void step(SfRecord* block) {
  VOSKA_SvmStd_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_OUT(block, 1, F16), SF_OUT(block, 2, F16),
                     SF_OUT(block, 3, F16), SF_OUT(block, 4, uint16_t));
}

SF_BLOCK(VOSKA_SvmStd_SF_F16, VOSKA_SvmStd_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16, SF_I16),
         SF_PORTS(SF_I16, SF_I16, SF_I16, SF_U16));
