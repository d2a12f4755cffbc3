/* Clarke transform: the phases a, b, c (In1 to In3) to alpha/beta (Out1, Out2). */
#include "sf_block.h"
#include "voska_clark.h"

void VOSKA_Clark_w_F32(F32 in1, F32 in2, F32 in3, F32* out1, F32* out2) {
  OXLEN_Vector3_F32 abc = {in1, in2, in3};
  OXLEN_Vector2_F32 alphaBeta;
  VOSKA_Clark_F32(&alphaBeta, &abc);
  *out1 = alphaBeta.first;
  *out2 = alphaBeta.second;
}

static void step(SfRecord* block) {
  VOSKA_Clark_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32), SF_OUT(block, 1, F32),
                    SF_OUT(block, 2, F32));
}

SF_BLOCK(VOSKA_Clark_SF_F32, VOSKA_Clark_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32));
