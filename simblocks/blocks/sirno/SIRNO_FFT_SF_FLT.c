/* Complex FFT of P1 = N points (at most 32): the frame In1 (interleaved real
 * and imaginary parts) transformed with the twiddles In2 into Out1. */
#include "sf_block.h"
#include "sirno_copy.h"
#include "sirno_fft.h"
#include "sirno_frame_block.h"

void SIRNO_FFT_w_FLT(const FLT* in1, uint32_t p1, const FLT* in2, FLT* out1) {
  SIRNO_Copy_FLT(in1, out1, 2u * p1);
  sirno_zero_after(out1, 2u * p1, SIRNO_FRAME_WIDTH);
  SIRNO_FFT_FLT((SIRNO_Complex_FLT*)out1, p1, (const SIRNO_Complex_FLT*)in2);
}

static void step(SfRecord* block) {
  SIRNO_FFT_w_FLT(SF_IN_PTR(block, 1, FLT), SF_PARAM(block, 1, uint32_t), SF_IN_PTR(block, 2, FLT),
                  SF_OUT(block, 1, FLT));
}

static void check_values(SfRecord* block) { sf_require_count(block, 1, SIRNO_COMPLEX_POINTS); }

SF_BLOCK_CHECKED(SIRNO_FFT_SF_FLT, SIRNO_FFT_w_FLT, step, check_values, SF_PARAMS(SF_U32),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH),
                          SF_VECTOR(SF_TYPE_SINGLE, SIRNO_TWIDDLE_WIDTH)),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH)));
