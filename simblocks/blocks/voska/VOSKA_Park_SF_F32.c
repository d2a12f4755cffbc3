/* Park transform: alpha/beta (In1, In2) and the angle's sine and cosine
 * (In3, In4) to d/q (Out1, Out2). */
#include "sf_block.h"
#include "voska_park.h"

void VOSKA_Park_w_F32(F32 in1, F32 in2, F32 in3, F32 in4, F32* out1, F32* out2) {
  OXLEN_Vector2_F32 alphaBeta = {in1, in2};
  OXLEN_Vector2_F32 sinCos = {in3, in4};
  OXLEN_Vector2_F32 dq;
  VOSKA_Park_F32(&dq, &sinCos, &alphaBeta);
  *out1 = dq.first;
  *out2 = dq.second;
}

static void step(SfRecord* block) {
  VOSKA_Park_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32), SF_IN(block, 4, F32),
                   SF_OUT(block, 1, F32), SF_OUT(block, 2, F32));
}

SF_BLOCK(VOSKA_Park_SF_F32, VOSKA_Park_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32, SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32));
