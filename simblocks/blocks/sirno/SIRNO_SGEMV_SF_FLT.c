/* Matrix-vector product y' = alpha A x + beta y: M = P1 rows and N = P2
 * columns (at most 4 each), alpha In1, A In2 column by column, x In3, beta
 * In4, y In5, y' Out1. */
#include "sf_block.h"
#include "sirno_copy.h"
#include "sirno_frame_block.h"
#include "sirno_sgemv.h"

enum { SGEMV_SIDE = 4 };

void SIRNO_SGEMV_w_FLT(uint32_t p1, uint32_t p2, FLT in1, const FLT* in2, const FLT* in3, FLT in4,
                       const FLT* in5, FLT* out1) {
  SIRNO_Copy_FLT(in5, out1, p1);
  sirno_zero_after(out1, p1, SGEMV_SIDE);
  SIRNO_SGEMV_FLT(p1, p2, in1, in2, in3, in4, out1);
}

static void step(SfRecord* block) {
  SIRNO_SGEMV_w_FLT(SF_PARAM(block, 1, uint32_t), SF_PARAM(block, 2, uint32_t), SF_IN(block, 1, FLT),
                    SF_IN_PTR(block, 2, FLT), SF_IN_PTR(block, 3, FLT), SF_IN(block, 4, FLT),
                    SF_IN_PTR(block, 5, FLT), SF_OUT(block, 1, FLT));
}

static void check_values(SfRecord* block) {
  if (sf_require_count(block, 1, SGEMV_SIDE)) sf_require_count(block, 2, SGEMV_SIDE);
}

SF_BLOCK_CHECKED(SIRNO_SGEMV_SF_FLT, SIRNO_SGEMV_w_FLT, step, check_values, SF_PARAMS(SF_U32, SF_U32),
                 SF_PORTS(SF_SGL, SF_VECTOR(SF_TYPE_SINGLE, SGEMV_SIDE* SGEMV_SIDE),
                          SF_VECTOR(SF_TYPE_SINGLE, SGEMV_SIDE), SF_SGL,
                          SF_VECTOR(SF_TYPE_SINGLE, SGEMV_SIDE)),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, SGEMV_SIDE)));
