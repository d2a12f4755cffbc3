/* Bilinear interpolation in the table P3, stored row after row: In1 selects
 * the row (2^P1 rows per unit), In2 the column (2^P2 intervals per unit, a
 * row of 2^P2 + 1 elements); P4 is the element of P3 for In1 = In2 = 0. The
 * wrapper takes the table with its element count and keeps every read
 * inside it (telvo_lut_block.h). */
#include "sf_block.h"
#include "telvo_lut2d.h"
#include "telvo_lut_block.h"

void TELVO_Lut2D_w_FLT(FLT in1, FLT in2, int32_t p1, int32_t p2, const FLT* p3, uint32_t p3Count, int32_t p4,
                       FLT* out1) {
  TELVO_Lut2DParams_FLT params;
  TelvoLutSpan span;
  FLT x1 = in1, x2 = in2;
  ptrdiff_t rows, columns;
  /* A NaN has no interval and reads nothing: it comes out as NaN. */
  if (in1 != in1 || in2 != in2) {
    *out1 = in1 + in2;
    return;
  }
  params.shift1 = (uint32_t)telvo_lut_shift(p1, TELVO_LUT_SHIFT_FLT);
  params.shift2 = (uint32_t)telvo_lut_shift(p2, TELVO_LUT_SHIFT_FLT);
  span = telvo_lut_span_2d(p3Count, p4, params.shift2);
  if (!span.usable) {
    *out1 = p3Count > 0 ? p3[span.entry] : 0;
    return;
  }
  rows = telvo_lut_confine_flt(&x1, params.shift1, span.rows);
  columns = telvo_lut_confine_flt(&x2, params.shift2, span.columns);
  params.table = p3 + span.entry + rows * (ptrdiff_t)span.row_length + columns;
  *out1 = TELVO_Lut2D_FLT(x1, x2, &params);
}

static void step(SfRecord* block) {
  TELVO_Lut2D_w_FLT(SF_IN(block, 1, FLT), SF_IN(block, 2, FLT), SF_PARAM(block, 1, int32_t),
                    SF_PARAM(block, 2, int32_t), SF_PARAM_PTR(block, 3, FLT), sf_param_count(block, 3),
                    SF_PARAM(block, 4, int32_t), SF_OUT(block, 1, FLT));
}

static void check_params(SfRecord* block) {
  if (telvo_lut_check_shift(block, 1, TELVO_LUT_SHIFT_FLT) &&
      telvo_lut_check_shift(block, 2, TELVO_LUT_SHIFT_FLT))
    telvo_lut_check_table(block, 3, 4, INT32_MAX);
}

SF_BLOCK_CHECKED(TELVO_Lut2D_SF_FLT, TELVO_Lut2D_w_FLT, step, check_params,
                 SF_PARAMS(SF_I32, SF_I32, SF_VECTOR_PARAM(SF_TYPE_SINGLE), SF_I32), SF_PORTS(SF_SGL, SF_SGL),
                 SF_PORTS(SF_SGL));
