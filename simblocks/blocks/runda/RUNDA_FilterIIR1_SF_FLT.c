/* First-order IIR filter: x(k) (In1) to y(k) (Out1) with the coefficients
 * b0, b1, a1 (P1 to P3). The history travels through the ports: x1 In2 to
 * Out2, y1 In3 to Out3. */
#include "runda_filteriir1.h"
#include "sf_block.h"

void RUNDA_FilterIIR1_w_FLT(FLT in1, FLT in2, FLT in3, FLT p1, FLT p2, FLT p3, FLT* out1, FLT* out2,
                            FLT* out3) {
  RUNDA_FilterIIR1Params_FLT params;
  params.b0 = p1;
  params.b1 = p2;
  params.a1 = p3;
  params.x1 = in2;
  params.y1 = in3;
  *out1 = RUNDA_FilterIIR1_FLT(in1, &params);
  *out2 = params.x1;
  *out3 = params.y1;
}

static void step(SfRecord* block) {
  RUNDA_FilterIIR1_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                         SF_PARAM(block, 1, FLT), SF_PARAM(block, 2, FLT), SF_PARAM(block, 3, FLT),
                         SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT), SF_OUT(block, 3, FLT));
}

SF_BLOCK(RUNDA_FilterIIR1_SF_FLT, RUNDA_FilterIIR1_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL, SF_SGL));
