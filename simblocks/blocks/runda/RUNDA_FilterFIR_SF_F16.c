/* FIR filter: x(k) (In1) to y(k) (Out1). The state travels through the
 * ports: the index In2 to Out2, the history In3 to Out3 (the first P1 + 1 of
 * its 256 samples). P1 is the order, P2 the coefficients, newest sample first. */
#include "runda_filterfir.h"
#include "runda_fir_block.h"

void RUNDA_FilterFIR_w_F16(F16 in1, F16 in2, const F16* in3, F16 p1, const F16* p2, F16* out1, F16* out2,
                           F16* out3) {
  RUNDA_FilterFIRParams_F16 params;
  RUNDA_FilterFIRState_F16 state;
  uint16_t index = (uint16_t)in2;
  uint32_t k;
  params.order = (uint16_t)p1;
  params.coefs = p2;
  RUNDA_FilterFIRInit_F16(&params, &state, out3);
  for (k = 0; k <= params.order; ++k) out3[k] = in3[k];
  for (; k < RUNDA_FIR_HISTORY_WIDTH; ++k) out3[k] = 0;
  /* An index beyond the order would write past the history in use. */
  state.index = index > params.order ? params.order : index;
  *out1 = RUNDA_FilterFIR_F16(in1, &params, &state);
  *out2 = (F16)state.index;
}

static void step(SfRecord* block) {
  RUNDA_FilterFIR_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_IN_PTR(block, 3, F16),
                        SF_PARAM(block, 1, F16), SF_PARAM_PTR(block, 2, F16), SF_OUT(block, 1, F16),
                        SF_OUT(block, 2, F16), SF_OUT(block, 3, F16));
}

SF_BLOCK_CHECKED(RUNDA_FilterFIR_SF_F16, RUNDA_FilterFIR_w_F16, step, runda_fir_check_values,
                 SF_PARAMS(SF_I16, SF_VECTOR_PARAM(SF_TYPE_INT16)),
                 SF_PORTS(SF_I16, SF_I16, SF_VECTOR(SF_TYPE_INT16, RUNDA_FIR_HISTORY_WIDTH)),
                 SF_PORTS(SF_I16, SF_I16, SF_VECTOR(SF_TYPE_INT16, RUNDA_FIR_HISTORY_WIDTH)));
