/* FFT of P1 = N real samples (at most 64): the frame In1 transformed with
 * the twiddles In2 and the split tables In3, In4 into the packed spectrum of
 * N/2 complex values in Out1. */
#include "sf_block.h"
#include "sirno_copy.h"
#include "sirno_fftr2c.h"
#include "sirno_frame_block.h"

void SIRNO_FFTr2c_w_FLT(const FLT* in1, uint32_t p1, const FLT* in2, const FLT* in3, const FLT* in4,
                        FLT* out1) {
  SIRNO_Copy_FLT(in1, out1, p1);
  sirno_zero_after(out1, p1, SIRNO_FRAME_WIDTH);
  SIRNO_FFTr2c_FLT(out1, p1, (const SIRNO_Complex_FLT*)in2, (const SIRNO_Complex_FLT*)in3,
                   (const SIRNO_Complex_FLT*)in4);
}

static void step(SfRecord* block) {
  SIRNO_FFTr2c_w_FLT(SF_IN_PTR(block, 1, FLT), SF_PARAM(block, 1, uint32_t), SF_IN_PTR(block, 2, FLT),
                     SF_IN_PTR(block, 3, FLT), SF_IN_PTR(block, 4, FLT), SF_OUT(block, 1, FLT));
}

static void check_values(SfRecord* block) { sf_require_count(block, 1, SIRNO_FRAME_WIDTH); }

SF_BLOCK_CHECKED(SIRNO_FFTr2c_SF_FLT, SIRNO_FFTr2c_w_FLT, step, check_values, SF_PARAMS(SF_U32),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH),
                          SF_VECTOR(SF_TYPE_SINGLE, SIRNO_TWIDDLE_WIDTH),
                          SF_VECTOR(SF_TYPE_SINGLE, SIRNO_SPLIT_WIDTH),
                          SF_VECTOR(SF_TYPE_SINGLE, SIRNO_SPLIT_WIDTH)),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH)));
