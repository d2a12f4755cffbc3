/* First-order IIR filter: x(k) (In1) to y(k) (Out1) with the coefficients
 * b0, b1, a1 (P1 to P3). The history travels through the ports: x1 In2 to
 * Out2, y1 In3 to Out3. */
#include "runda_filteriir1.h"
#include "sf_block.h"

void RUNDA_FilterIIR1_w_F32(F32 in1, F32 in2, F32 in3, F32 p1, F32 p2, F32 p3, F32* out1, F32* out2,
                            F32* out3) {
  RUNDA_FilterIIR1Params_F32 params;
  params.b0 = p1;
  params.b1 = p2;
  params.a1 = p3;
  params.x1 = in2;
  params.y1 = in3;
  *out1 = RUNDA_FilterIIR1_F32(in1, &params);
  *out2 = params.x1;
  *out3 = params.y1;
}

static void step(SfRecord* block) {
  RUNDA_FilterIIR1_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32),
                         SF_PARAM(block, 1, F32), SF_PARAM(block, 2, F32), SF_PARAM(block, 3, F32),
                         SF_OUT(block, 1, F32), SF_OUT(block, 2, F32), SF_OUT(block, 3, F32));
}

SF_BLOCK(RUNDA_FilterIIR1_SF_F32, RUNDA_FilterIIR1_w_F32, step, SF_PARAMS(SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32, SF_I32), SF_PORTS(SF_I32, SF_I32, SF_I32));
