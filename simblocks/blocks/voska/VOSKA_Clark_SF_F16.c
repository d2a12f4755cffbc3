/* Clarke transform: the phases a, b, c (In1 to In3) to alpha/beta (Out1, Out2). */
#include "sf_block.h"
#include "voska_clark.h"

void VOSKA_Clark_w_F16(F16 in1, F16 in2, F16 in3, F16* out1, F16* out2) {
  OXLEN_Vector3_F16 abc = {in1, in2, in3};
  OXLEN_Vector2_F16 alphaBeta;
  VOSKA_Clark_F16(&alphaBeta, &abc);
  *out1 = alphaBeta.first;
  *out2 = alphaBeta.second;
}

static void step(SfRecord* block) {
  VOSKA_Clark_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16), SF_OUT(block, 1, F16),
                    SF_OUT(block, 2, F16));
}

SF_BLOCK(VOSKA_Clark_SF_F16, VOSKA_Clark_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16, SF_I16, SF_I16),
         SF_PORTS(SF_I16, SF_I16));
