/* Park transform: alpha/beta (In1, In2) and the angle's sine and cosine
 * (In3, In4) to d/q (Out1, Out2). */
#include "sf_block.h"
#include "voska_park.h"

void VOSKA_Park_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT* out1, FLT* out2) {
  OXLEN_Vector2_FLT alphaBeta = {in1, in2};
  OXLEN_Vector2_FLT sinCos = {in3, in4};
  OXLEN_Vector2_FLT dq;
  VOSKA_Park_FLT(&dq, &sinCos, &alphaBeta);
  *out1 = dq.first;
  *out2 = dq.second;
}

static void step(SfRecord* block) {
  VOSKA_Park_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT), SF_IN(block, 4, FLT),
                   SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT));
}

SF_BLOCK(VOSKA_Park_SF_FLT, VOSKA_Park_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL));
