/* Bilinear interpolation in the table P3, stored row after row: In1 selects
 * the row (2^P1 rows per unit), In2 the column (2^P2 intervals per unit, a
 * row of 2^P2 + 1 elements); P4 is the element of P3 for In1 = In2 = 0. The
 * wrapper takes the table with its element count and keeps every read
 * inside it (telvo_lut_block.h). */
#include "sf_block.h"
#include "telvo_lut2d.h"
#include "telvo_lut_block.h"

void TELVO_Lut2D_w_F16(F16 in1, F16 in2, F16 p1, F16 p2, const F16* p3, uint32_t p3Count, F16 p4, F16* out1) {
  TELVO_Lut2DParams_F16 params;
  TelvoLutSpan span;
  F16 x1 = in1, x2 = in2;
  ptrdiff_t rows, columns;
  params.shift1 = (uint16_t)telvo_lut_shift(p1, TELVO_LUT_SHIFT_F16);
  params.shift2 = (uint16_t)telvo_lut_shift(p2, TELVO_LUT_SHIFT_F16);
  span = telvo_lut_span_2d(p3Count, p4, params.shift2);
  if (!span.usable) {
    *out1 = p3Count > 0 ? p3[span.entry] : 0;
    return;
  }
  rows = telvo_lut_confine_f16(&x1, params.shift1, span.rows);
  columns = telvo_lut_confine_f16(&x2, params.shift2, span.columns);
  params.table = p3 + span.entry + rows * (ptrdiff_t)span.row_length + columns;
  *out1 = TELVO_Lut2D_F16(x1, x2, &params);
}

static void step(SfRecord* block) {
  TELVO_Lut2D_w_F16(SF_IN(block, 1, F16), SF_IN(block, 2, F16), SF_PARAM(block, 1, F16),
                    SF_PARAM(block, 2, F16), SF_PARAM_PTR(block, 3, F16), sf_param_count(block, 3),
                    SF_PARAM(block, 4, F16), SF_OUT(block, 1, F16));
}

static void check_params(SfRecord* block) {
  if (telvo_lut_check_shift(block, 1, TELVO_LUT_SHIFT_F16) &&
      telvo_lut_check_shift(block, 2, TELVO_LUT_SHIFT_F16))
    telvo_lut_check_table(block, 3, 4, INT16_MAX);
}

SF_BLOCK_CHECKED(TELVO_Lut2D_SF_F16, TELVO_Lut2D_w_F16, step, check_params,
                 SF_PARAMS(SF_I16, SF_I16, SF_VECTOR_PARAM(SF_TYPE_INT16), SF_I16), SF_PORTS(SF_I16, SF_I16),
                 SF_PORTS(SF_I16));
