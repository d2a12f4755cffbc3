/* Recursive moving average: x(k) (In1) to y(k) (Out1); the accumulator
 * travels through the ports, In2 to Out2. P1 is the weight 1/N of a window of N samples. */
#include "runda_filterma.h"
#include "sf_block.h"

void RUNDA_FilterMA_w_FLT(FLT in1, FLT in2, FLT p1, FLT* out1, FLT* out2) {
  RUNDA_FilterMAParams_FLT params;
  params.acc = in2;
  params.windowFactor = p1;
  *out1 = RUNDA_FilterMA_FLT(in1, &params);
  *out2 = params.acc;
}

static void step(SfRecord* block) {
  RUNDA_FilterMA_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_PARAM(block, 1, FLT),
                       SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT));
}

SF_BLOCK(RUNDA_FilterMA_SF_FLT, RUNDA_FilterMA_w_FLT, step, SF_PARAMS(SF_SGL), SF_PORTS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL));
