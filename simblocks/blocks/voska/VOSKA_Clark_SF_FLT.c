/* Clarke transform: the phases a, b, c (In1 to In3) to alpha/beta (Out1, Out2). */
#include "sf_block.h"
#include "voska_clark.h"

void VOSKA_Clark_w_FLT(FLT in1, FLT in2, FLT in3, FLT* out1, FLT* out2) {
  OXLEN_Vector3_FLT abc = {in1, in2, in3};
  OXLEN_Vector2_FLT alphaBeta;
  VOSKA_Clark_FLT(&alphaBeta, &abc);
  *out1 = alphaBeta.first;
  *out2 = alphaBeta.second;
}

static void step(SfRecord* block) {
  VOSKA_Clark_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_OUT(block, 1, FLT),
                    SF_OUT(block, 2, FLT));
}

SF_BLOCK(VOSKA_Clark_SF_FLT, VOSKA_Clark_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL));
