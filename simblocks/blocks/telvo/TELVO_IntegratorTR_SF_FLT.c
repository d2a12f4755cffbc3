/* Trapezoidal integrator with the gain P1; the accumulator (Out2) and the
 * previous input (Out3) come back through In2 and In3. */
#include "sf_block.h"
#include "telvo_integratortr.h"

void TELVO_IntegratorTR_w_FLT(FLT in1, FLT in2, FLT in3, FLT p1, FLT* out1, FLT* out2, FLT* out3) {
  TELVO_IntegratorTRParams_FLT params;
  params.acc = in2;
  params.prevInput = in3;
  params.gain = p1;
  *out1 = TELVO_IntegratorTR_FLT(in1, &params);
  *out2 = params.acc;
  *out3 = params.prevInput;
}

static void step(SfRecord* block) {
  TELVO_IntegratorTR_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                           SF_PARAM(block, 1, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT),
                           SF_OUT(block, 3, FLT));
}

SF_BLOCK(TELVO_IntegratorTR_SF_FLT, TELVO_IntegratorTR_w_FLT, step, SF_PARAMS(SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL, SF_SGL));
