/* Linear interpolation of In1 in the table P2, 2^P1 intervals per unit of
 * In1, P3 the element of P2 for In1 = 0. The wrapper takes the table with
 * its element count and keeps every read inside it (telvo_lut_block.h). */
#include "sf_block.h"
#include "telvo_lut1d.h"
#include "telvo_lut_block.h"

void TELVO_Lut1D_w_FLT(FLT in1, int32_t p1, const FLT* p2, uint32_t p2Count, int32_t p3, FLT* out1) {
  TELVO_Lut1DParams_FLT params;
  TelvoLutSpan span = telvo_lut_span_1d(p2Count, p3);
  FLT x = in1;
  /* A NaN has no interval and reads nothing: it comes out as it went in. */
  if (in1 != in1) {
    *out1 = in1;
    return;
  }
  if (!span.usable) {
    *out1 = p2Count > 0 ? p2[span.entry] : 0;
    return;
  }
  params.shift = (uint32_t)telvo_lut_shift(p1, TELVO_LUT_SHIFT_FLT);
  params.table = p2 + span.entry + telvo_lut_confine_flt(&x, params.shift, span.columns);
  *out1 = TELVO_Lut1D_FLT(x, &params);
}

static void step(SfRecord* block) {
  TELVO_Lut1D_w_FLT(SF_IN(block, 1, FLT), SF_PARAM(block, 1, int32_t), SF_PARAM_PTR(block, 2, FLT),
                    sf_param_count(block, 2), SF_PARAM(block, 3, int32_t), SF_OUT(block, 1, FLT));
}

static void check_params(SfRecord* block) {
  if (telvo_lut_check_shift(block, 1, TELVO_LUT_SHIFT_FLT)) telvo_lut_check_table(block, 2, 3, INT32_MAX);
}

SF_BLOCK_CHECKED(TELVO_Lut1D_SF_FLT, TELVO_Lut1D_w_FLT, step, check_params,
                 SF_PARAMS(SF_I32, SF_VECTOR_PARAM(SF_TYPE_SINGLE), SF_I32), SF_PORTS(SF_SGL),
                 SF_PORTS(SF_SGL));
