/* Dot product of the first P1 = N values (at most 64) of In1 and In2, to Out1. */
#include "sf_block.h"
#include "sirno_dotprodreal.h"
#include "sirno_frame_block.h"

void SIRNO_DotProdReal_w_FLT(const FLT* in1, const FLT* in2, uint32_t p1, FLT* out1) {
  *out1 = SIRNO_DotProdReal_FLT(in1, in2, p1);
}

static void step(SfRecord* block) {
  SIRNO_DotProdReal_w_FLT(SF_IN_PTR(block, 1, FLT), SF_IN_PTR(block, 2, FLT), SF_PARAM(block, 1, uint32_t),
                          SF_OUT(block, 1, FLT));
}

static void check_values(SfRecord* block) { sf_require_count(block, 1, SIRNO_FRAME_WIDTH); }

SF_BLOCK_CHECKED(SIRNO_DotProdReal_SF_FLT, SIRNO_DotProdReal_w_FLT, step, check_values, SF_PARAMS(SF_U32),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH),
                          SF_VECTOR(SF_TYPE_SINGLE, SIRNO_FRAME_WIDTH)),
                 SF_PORTS(SF_SGL));
