/* FIR filter: x(k) (In1) to y(k) (Out1). The state travels through the
 * ports: the index In2 to Out2, the history In3 to Out3 (the first P1 + 1 of
 * its 256 samples). P1 is the order, P2 the coefficients, newest sample first. */
#include "runda_filterfir.h"
#include "runda_fir_block.h"

void RUNDA_FilterFIR_w_FLT(FLT in1, int32_t in2, const FLT* in3, int32_t p1, const FLT* p2, FLT* out1,
                           int32_t* out2, FLT* out3) {
  RUNDA_FilterFIRParams_FLT params;
  RUNDA_FilterFIRState_FLT state;
  uint32_t index = (uint32_t)in2;
  uint32_t k;
  params.order = (uint32_t)p1;
  params.coefs = p2;
  RUNDA_FilterFIRInit_FLT(&params, &state, out3);
  for (k = 0; k <= params.order; ++k) out3[k] = in3[k];
  for (; k < RUNDA_FIR_HISTORY_WIDTH; ++k) out3[k] = 0.0f;
  /* An index beyond the order would write past the history in use. */
  state.index = index > params.order ? params.order : index;
  *out1 = RUNDA_FilterFIR_FLT(in1, &params, &state);
  *out2 = (int32_t)state.index;
}

static void step(SfRecord* block) {
  RUNDA_FilterFIR_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, int32_t), SF_IN_PTR(block, 3, FLT),
                        SF_PARAM(block, 1, int32_t), SF_PARAM_PTR(block, 2, FLT), SF_OUT(block, 1, FLT),
                        SF_OUT(block, 2, int32_t), SF_OUT(block, 3, FLT));
}

SF_BLOCK_CHECKED(RUNDA_FilterFIR_SF_FLT, RUNDA_FilterFIR_w_FLT, step, runda_fir_check_values,
                 SF_PARAMS(SF_I32, SF_VECTOR_PARAM(SF_TYPE_SINGLE)),
                 SF_PORTS(SF_SGL, SF_I32, SF_VECTOR(SF_TYPE_SINGLE, RUNDA_FIR_HISTORY_WIDTH)),
                 SF_PORTS(SF_SGL, SF_I32, SF_VECTOR(SF_TYPE_SINGLE, RUNDA_FIR_HISTORY_WIDTH)));
