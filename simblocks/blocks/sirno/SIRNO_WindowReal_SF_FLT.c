/* Real window: the first P1 = N samples (at most 64) of In1 times the window
 * In2, to Out1. */
#include "sf_block.h"
#include "sirno_copy.h"
#include "sirno_frame_block.h"
#include "sirno_window.h"

/* Windows a frame in three steps: the first P1 samples are copied to Out1, the rest of Out1 is
   zeroed up to 64, and the window then multiplies Out1 in place, so the copy must come first and
   In1 stays unchanged. */
void SIRNO_WindowReal_w_FLT(const FLT* in1, uint32_t p1, const FLT* in2, FLT* out1) {
  SIRNO_Copy_FLT(in1, out1, p1);
  sirno_zero_after(out1, p1, SIRNO_FRAME_WIDTH);
  SIRNO_WindowReal_FLT(out1, p1, in2);
}

static void step(SfRecord* block) {
  SIRNO_WindowReal_w_FLT(SF_IN_PTR(block, 1, FLT), SF_PARAM(block, 1, uint32_t), SF_IN_PTR(block, 2, FLT),
                         SF_OUT(block, 1, FLT));
}

/* The wrapper does not bound P1 itself; this check holds it to the 64 elements of the ports. */
static void check_values(SfRecord* block) { sf_require_count(block, 1, SIRNO_FRAME_WIDTH); }

SF_BLOCK_CHECKED(SIRNO_WindowReal_SF_FLT, SIRNO_WindowReal_w_FLT, step, check_values, SF_PARAMS(SF_U32),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH),
                          SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH)),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH)));
