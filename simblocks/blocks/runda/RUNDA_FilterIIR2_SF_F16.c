/* Second-order IIR filter: x(k) (In1) to y(k) (Out1) with the coefficients
 * b0, b1, b2, a1, a2 (P1 to P5). The history travels through the ports:
 * x1, x2, y1, y2 In2 to In5, updated to Out2 to Out5. */
#include "runda_filteriir2.h"
#include "sf_block.h"

void RUNDA_FilterIIR2_w_F16(F16 in1, F16 in2, F16 in3, F32 in4, F32 in5, F16 p1, F16 p2, F16 p3, F16 p4,
                            F16 p5, F16* out1, F16* out2, F16* out3, F32* out4, F32* out5) {
  RUNDA_FilterIIR2Params_F16 params;
  params.b0 = p1;
  params.b1 = p2;
  params.b2 = p3;
  params.a1 = p4;
  params.a2 = p5;
  params.x1 = in2;
  params.x2 = in3;
  params.y1 = in4;
  params.y2 = in5;
  *out1 = RUNDA_FilterIIR2_F16(in1, &params);
  *out2 = params.x1;
  *out3 = params.x2;
  *out4 = params.y1;
  *out5 = params.y2;
}

static void step(SfRecord* block) {
  RUNDA_FilterIIR2_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16),
                         SF_IN(block, 4, F32), SF_IN(block, 5, F32), SF_PARAM(block, 1, F16),
                         SF_PARAM(block, 2, F16), SF_PARAM(block, 3, F16), SF_PARAM(block, 4, F16),
                         SF_PARAM(block, 5, F16), SF_OUT(block, 1, F16), SF_OUT(block, 2, F16),
                         SF_OUT(block, 3, F16), SF_OUT(block, 4, F32), SF_OUT(block, 5, F32));
}

SF_BLOCK(RUNDA_FilterIIR2_SF_F16, RUNDA_FilterIIR2_w_F16, step,
         SF_PARAMS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I16), SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I32, SF_I32),
         SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I32, SF_I32));
