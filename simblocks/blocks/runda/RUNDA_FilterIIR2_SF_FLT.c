/* Second-order IIR filter: x(k) (In1) to y(k) (Out1) with the coefficients
 * b0, b1, b2, a1, a2 (P1 to P5). The history travels through the ports:
 * x1, x2, y1, y2 In2 to In5, updated to Out2 to Out5. */
#include "runda_filteriir2.h"
#include "sf_block.h"

void RUNDA_FilterIIR2_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT p1, FLT p2, FLT p3, FLT p4,
                            FLT p5, FLT* out1, FLT* out2, FLT* out3, FLT* out4, FLT* out5) {
  RUNDA_FilterIIR2Params_FLT params;
  params.b0 = p1;
  params.b1 = p2;
  params.b2 = p3;
  params.a1 = p4;
  params.a2 = p5;
  params.x1 = in2;
  params.x2 = in3;
  params.y1 = in4;
  params.y2 = in5;
  *out1 = RUNDA_FilterIIR2_FLT(in1, &params);
  *out2 = params.x1;
  *out3 = params.x2;
  *out4 = params.y1;
  *out5 = params.y2;
}

static void step(SfRecord* block) {
  RUNDA_FilterIIR2_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                         SF_IN(block, 4, FLT), SF_IN(block, 5, FLT), SF_PARAM(block, 1, FLT),
                         SF_PARAM(block, 2, FLT), SF_PARAM(block, 3, FLT), SF_PARAM(block, 4, FLT),
                         SF_PARAM(block, 5, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT),
                         SF_OUT(block, 3, FLT), SF_OUT(block, 4, FLT), SF_OUT(block, 5, FLT));
}

SF_BLOCK(RUNDA_FilterIIR2_SF_FLT, RUNDA_FilterIIR2_w_FLT, step,
         SF_PARAMS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL));
