/* Park transform: alpha/beta (In1, In2) and the angle's sine and cosine
 * (In3, In4) to d/q (Out1, Out2). */
#include "sf_block.h"
#include "voska_park.h"

void VOSKA_Park_w_F16(F16 in1, F16 in2, F16 in3, F16 in4, F16* out1, F16* out2) {
  OXLEN_Vector2_F16 alphaBeta = {in1, in2};
  OXLEN_Vector2_F16 sinCos = {in3, in4};
  OXLEN_Vector2_F16 dq;
  VOSKA_Park_F16(&dq, &sinCos, &alphaBeta);
  *out1 = dq.first;
  *out2 = dq.second;
}

static void step(SfRecord* block) {
  VOSKA_Park_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16), SF_IN(block, 4, F16),
                   SF_OUT(block, 1, F16), SF_OUT(block, 2, F16));
}

SF_BLOCK(VOSKA_Park_SF_F16, VOSKA_Park_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I16),
         SF_PORTS(SF_I16, SF_I16));
