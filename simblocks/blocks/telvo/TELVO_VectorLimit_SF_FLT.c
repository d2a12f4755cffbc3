/* The vector (In1, In2) limited to the magnitude P1 (Out1, Out2); Out3 is 1
 * when it was scaled down. */
#include "sf_block.h"
#include "telvo_vectorlimit.h"

void TELVO_VectorLimit_w_FLT(FLT in1, FLT in2, FLT p1, FLT* out1, FLT* out2, uint8_t* out3) {
  OXLEN_Vector2_FLT in = {in1, in2};
  OXLEN_Vector2_FLT out;
  TELVO_VectorLimitParams_FLT params;
  params.limit = p1;
  *out3 = (uint8_t)(TELVO_VectorLimit_FLT(&out, &in, &params) != 0);
  *out1 = out.first;
  *out2 = out.second;
}

static void step(SfRecord* block) {
  TELVO_VectorLimit_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_PARAM(block, 1, FLT),
                          SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT), SF_OUT(block, 3, uint8_t));
}

SF_BLOCK(TELVO_VectorLimit_SF_FLT, TELVO_VectorLimit_w_FLT, step, SF_PARAMS(SF_SGL), SF_PORTS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_BOOL));
