/* Linear interpolation of In1 in the table P2, 2^P1 intervals per unit of
 * In1, P3 the element of P2 for In1 = 0. The wrapper takes the table with
 * its element count and keeps every read inside it (telvo_lut_block.h). */
#include "sf_block.h"
#include "telvo_lut1d.h"
#include "telvo_lut_block.h"

void TELVO_Lut1D_w_F16(F16 in1, F16 p1, const F16* p2, uint32_t p2Count, F16 p3, F16* out1) {
  TELVO_Lut1DParams_F16 params;
  TelvoLutSpan span = telvo_lut_span_1d(p2Count, p3);
  F16 x = in1;
  if (!span.usable) {
    *out1 = p2Count > 0 ? p2[span.entry] : 0;
    return;
  }
  params.shift = (uint16_t)telvo_lut_shift(p1, TELVO_LUT_SHIFT_F16);
  params.table = p2 + span.entry + telvo_lut_confine_f16(&x, params.shift, span.columns);
  *out1 = TELVO_Lut1D_F16(x, &params);
}

static void step(SfRecord* block) {
  TELVO_Lut1D_w_F16(SF_IN(block, 1, F16), SF_PARAM(block, 1, F16), SF_PARAM_PTR(block, 2, F16),
                    sf_param_count(block, 2), SF_PARAM(block, 3, F16), SF_OUT(block, 1, F16));
}

static void check_params(SfRecord* block) {
  if (telvo_lut_check_shift(block, 1, TELVO_LUT_SHIFT_F16)) telvo_lut_check_table(block, 2, 3, INT16_MAX);
}

SF_BLOCK_CHECKED(TELVO_Lut1D_SF_F16, TELVO_Lut1D_w_F16, step, check_params,
                 SF_PARAMS(SF_I16, SF_VECTOR_PARAM(SF_TYPE_INT16), SF_I16), SF_PORTS(SF_I16),
                 SF_PORTS(SF_I16));
