/* Trapezoidal integrator with the gain P1 and the output shift P2; the
 * accumulator (Out2) and the previous input (Out3) come back through In2
 * and In3. */
#include "sf_block.h"
#include "telvo_integratortr.h"

void TELVO_IntegratorTR_w_F32(F32 in1, F32 in2, F32 in3, F32 p1, uint16_t p2, F32* out1, F32* out2,
                              F32* out3) {
  TELVO_IntegratorTRParams_F32 params;
  params.acc = in2;
  params.prevInput = in3;
  params.gain = p1;
  params.shift = p2;
  *out1 = TELVO_IntegratorTR_F32(in1, &params);
  *out2 = params.acc;
  *out3 = params.prevInput;
}

static void step(SfRecord* block) {
  TELVO_IntegratorTR_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32),
                           SF_PARAM(block, 1, F32), SF_PARAM(block, 2, uint16_t), SF_OUT(block, 1, F32),
                           SF_OUT(block, 2, F32), SF_OUT(block, 3, F32));
}

SF_BLOCK(TELVO_IntegratorTR_SF_F32, TELVO_IntegratorTR_w_F32, step, SF_PARAMS(SF_I32, SF_U16),
         SF_PORTS(SF_I32, SF_I32, SF_I32), SF_PORTS(SF_I32, SF_I32, SF_I32));
