/* PMSM decoupling: the d/q voltage (In1, In2) less the d-axis term and plus
 * the q-axis term, from the d/q current (In3, In4) and the electrical speed
 * (In5), to Out1 and Out2. P1, P2: the d-axis term's coefficient and shift;
 * P3, P4: the q-axis term's. */
#include "sf_block.h"
#include "voska_decouplingpmsm.h"

void VOSKA_DecouplingPMSM_w_F32(F32 in1, F32 in2, F32 in3, F32 in4, F32 in5, F32 p1, int16_t p2, F32 p3,
                                int16_t p4, F32* out1, F32* out2) {
  OXLEN_Vector2_F32 voltage = {in1, in2};
  OXLEN_Vector2_F32 current = {in3, in4};
  OXLEN_Vector2_F32 result;
  VOSKA_DecouplingPMSMParams_F32 params;
  /* The d-axis term is speed x q current x lq, the q-axis term speed x d current x ld. */
  params.lq = p1;
  params.lqShift = p2;
  params.ld = p3;
  params.ldShift = p4;
  VOSKA_DecouplingPMSM_F32(&result, &voltage, &current, in5, &params);
  *out1 = result.first;
  *out2 = result.second;
}

static void step(SfRecord* block) {
  VOSKA_DecouplingPMSM_w_F32(SF_IN(block, 1, F32), SF_IN(block, 2, F32), SF_IN(block, 3, F32),
                             SF_IN(block, 4, F32), SF_IN(block, 5, F32), SF_PARAM(block, 1, F32),
                             SF_PARAM(block, 2, int16_t), SF_PARAM(block, 3, F32),
                             SF_PARAM(block, 4, int16_t), SF_OUT(block, 1, F32), SF_OUT(block, 2, F32));
}

SF_BLOCK(VOSKA_DecouplingPMSM_SF_F32, VOSKA_DecouplingPMSM_w_F32, step,
         SF_PARAMS(SF_I32, SF_I16, SF_I32, SF_I16), SF_PORTS(SF_I32, SF_I32, SF_I32, SF_I32, SF_I32),
         SF_PORTS(SF_I32, SF_I32));
