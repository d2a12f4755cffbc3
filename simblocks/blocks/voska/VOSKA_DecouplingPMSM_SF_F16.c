/* PMSM decoupling: the d/q voltage (In1, In2) less the d-axis term and plus
 * the q-axis term, from the d/q current (In3, In4) and the electrical speed
 * (In5), to Out1 and Out2. P1, P2: the d-axis term's coefficient and shift;
 * P3, P4: the q-axis term's. */
#include "sf_block.h"
#include "voska_decouplingpmsm.h"

void VOSKA_DecouplingPMSM_w_F16(F16 in1, F16 in2, F16 in3, F16 in4, F16 in5, F16 p1, int16_t p2, F16 p3,
                                int16_t p4, F16* out1, F16* out2) {
  OXLEN_Vector2_F16 voltage = {in1, in2};
  OXLEN_Vector2_F16 current = {in3, in4};
  OXLEN_Vector2_F16 result;
  VOSKA_DecouplingPMSMParams_F16 params;
  /* The d-axis term is speed x q current x lq, the q-axis term speed x d current x ld. */
  params.lq = p1;
  params.lqShift = p2;
  params.ld = p3;
  params.ldShift = p4;
  VOSKA_DecouplingPMSM_F16(&result, &voltage, &current, in5, &params);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  VOSKA_DecouplingPMSM_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN(block, 3, F16),
                             SF_IN(block, 4, F16), SF_IN(block, 5, F16), SF_PARAM(block, 1, F16),
                             SF_PARAM(block, 2, int16_t), SF_PARAM(block, 3, F16),
                             SF_PARAM(block, 4, int16_t), SF_OUT(block, 1, F16), SF_OUT(block, 2, F16));
}

SF_BLOCK(VOSKA_DecouplingPMSM_SF_F16, VOSKA_DecouplingPMSM_w_F16, step,
         SF_PARAMS(SF_I16, SF_I16, SF_I16, SF_I16), SF_PORTS(SF_I16, SF_I16, SF_I16, SF_I16, SF_I16),
         SF_PORTS(SF_I16, SF_I16));
