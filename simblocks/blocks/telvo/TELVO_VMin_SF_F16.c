/* Index of the smallest of the first P1 elements of In1, an array of 256. */
#include "sf_block.h"
#include "telvo_vmin.h"

enum { IN1_WIDTH = 256 };

/* P1 above the width is refused by the check; a host that skips the checks
 * still gets no more than the width examined. */
void TELVO_VMin_w_F16(const F16* in1, uint16_t p1, uint16_t* out1) {
  *out1 = TELVO_VMin_F16(in1, p1 < IN1_WIDTH ? p1 : (uint16_t)IN1_WIDTH);
}

static void step(SfRecord* block) {
  TELVO_VMin_w_F16(SF_IN_PTR(block, 1, F16), SF_PARAM(block, 1, uint16_t), SF_OUT(block, 1, uint16_t));
}

static void check_params(SfRecord* block) { sf_require_count(block, 1, IN1_WIDTH); }

SF_BLOCK_CHECKED(TELVO_VMin_SF_F16, TELVO_VMin_w_F16, step, check_params, SF_PARAMS(SF_U16),
                 SF_PORTS(SF_VECTOR(SF_TYPE_INT16, IN1_WIDTH)), SF_PORTS(SF_U16));
