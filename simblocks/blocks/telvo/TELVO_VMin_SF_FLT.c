/* Index of the smallest of the first P1 elements of In1, an array of 256. */
#include "sf_block.h"
#include "telvo_vmin.h"

enum { IN1_WIDTH = 256 };

/* P1 above the width is refused by the check; a host that skips the checks
 * still gets no more than the width examined. */
void TELVO_VMin_w_FLT(const FLT* in1, uint32_t p1, uint32_t* out1) {
  *out1 = TELVO_VMin_FLT(in1, p1 < IN1_WIDTH ? p1 : (uint32_t)IN1_WIDTH);
}

static void step(SfRecord* block) {
  TELVO_VMin_w_FLT(SF_IN_PTR(block, 1, FLT), SF_PARAM(block, 1, uint32_t), SF_OUT(block, 1, uint32_t));
}

static void check_params(SfRecord* block) { sf_require_count(block, 1, IN1_WIDTH); }

SF_BLOCK_CHECKED(TELVO_VMin_SF_FLT, TELVO_VMin_w_FLT, step, check_params, SF_PARAMS(SF_U32),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, IN1_WIDTH)), SF_PORTS(SF_U32));
