/* Recursive moving average: x(k) (In1) to y(k) (Out1); the accumulator
 * travels through the ports, In2 to Out2. P1 is the shift n of a window of 2^n samples. */
#include "runda_filterma.h"
#include "sf_block.h"

void RUNDA_FilterMA_w_F32(F32 in1, F32 in2, uint16_t p1, F32* out1, F32* out2) {
  RUNDA_FilterMAParams_F32 params;
  params.acc = in2;
  params.windowShift = p1;
  *out1 = RUNDA_FilterMA_F32(in1, &params);
  *out2 = params.acc;
}

static void step(SfRecord* block) {
  RUNDA_FilterMA_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_PARAM(block, 1, uint16_t),
                       SF_OUT(block, 1, F32), SF_OUT(block, 2, F32));
}

SF_BLOCK(RUNDA_FilterMA_SF_F32, RUNDA_FilterMA_w_F32, step, SF_PARAMS(SF_U16), SF_PORTS(SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32));
