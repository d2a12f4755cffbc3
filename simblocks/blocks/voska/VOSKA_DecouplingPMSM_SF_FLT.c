/* PMSM decoupling: the d/q voltage (In1, In2) less the d-axis term and plus
 * the q-axis term, from the d/q current (In3, In4) and the electrical speed
 * (In5), to Out1 and Out2. P1 is the q-axis term's coefficient, P2 the
 * d-axis term's: the float record holds them in that order. */
#include "sf_block.h"
#include "voska_decouplingpmsm.h"

void VOSKA_DecouplingPMSM_w_FLT(FLT in1, FLT in2, FLT in3, FLT in4, FLT in5, FLT p1, FLT p2, FLT* out1,
                                FLT* out2) {
  OXLEN_Vector2_FLT voltage = {in1, in2};
  OXLEN_Vector2_FLT current = {in3, in4};
  OXLEN_Vector2_FLT result;
  VOSKA_DecouplingPMSMParams_FLT params;
  params.ld = p1;
  params.lq = p2;
  VOSKA_DecouplingPMSM_FLT(&result, &voltage, &current, in5, &params);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  VOSKA_DecouplingPMSM_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_IN(block, 3, FLT),
                             SF_IN(block, 4, FLT), SF_IN(block, 5, FLT), SF_PARAM(block, 1, FLT),
                             SF_PARAM(block, 2, FLT), SF_OUT(block, 1, FLT), SF_OUT(block, 2, FLT));
}

SF_BLOCK(VOSKA_DecouplingPMSM_SF_FLT, VOSKA_DecouplingPMSM_w_FLT, step, SF_PARAMS(SF_SGL, SF_SGL),
         SF_PORTS(SF_SGL, SF_SGL, SF_SGL, SF_SGL, SF_SGL), SF_PORTS(SF_SGL, SF_SGL));
