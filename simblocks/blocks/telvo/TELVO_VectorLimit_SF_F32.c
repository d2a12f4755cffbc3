/* The vector (In1, In2) limited to the magnitude P1 (Out1, Out2); Out3 is 1
 * when it was scaled down. */
#include "sf_block.h"
#include "telvo_vectorlimit.h"

void TELVO_VectorLimit_w_F32(F32 in1, F32 in2, F32 p1, F32* out1, F32* out2, uint8_t* out3) {
  OXLEN_Vector2_F32 in = {in1, in2};
  OXLEN_Vector2_F32 out;
  TELVO_VectorLimitParams_F32 params;
  params.limit = p1;
  *out3 = (uint8_t)(TELVO_VectorLimit_F32(&out, &in, &params) != 0);
  *out1 = out.first;
  *out2 = out.second;
}

static void step(SfRecord* block) {
  TELVO_VectorLimit_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_PARAM(block, 1, F32),
                          SF_OUT(block, 1, F32), SF_OUT(block, 2, F32), SF_OUT(block, 3, uint8_t));
}

SF_BLOCK(TELVO_VectorLimit_SF_F32, TELVO_VectorLimit_w_F32, step, SF_PARAMS(SF_I32), SF_PORTS(SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_BOOL));
