/* Base-10 logarithms of the first P1 elements of In1, an array of 4096, in
 * the same places of Out1; the elements of Out1 after them are 0. */
#include "sf_block.h"
#include "telvo_log.h"

enum { WIDTH = 4096 };

/* P1 above the width is refused by the check; a host that skips the checks
 * still gets no more than the width converted. The elements after the count
 * are written too, so that none keeps what the buffer held before. */
void TELVO_VLog10_w_FLT(const FLT* in1, uint32_t p1, FLT* out1) {
  uint32_t count = p1 < WIDTH ? p1 : (uint32_t)WIDTH;
  uint32_t i;
  for (i = 0; i < count; ++i) out1[i] = in1[i];
  TELVO_VLog10_FLT(out1, count, &flttelvoVLog10Coef);
  for (i = count; i < WIDTH; ++i) out1[i] = 0.0f;
}

static void step(SfRecord* block) {
  TELVO_VLog10_w_FLT(SF_IN_PTR(block, 1, FLT), SF_PARAM(block, 1, uint32_t), SF_OUT(block, 1, FLT));
}

static void check_params(SfRecord* block) { sf_require_count(block, 1, WIDTH); }

SF_BLOCK_CHECKED(TELVO_VLog10_SF_FLT, TELVO_VLog10_w_FLT, step, check_params, SF_PARAMS(SF_U32),
                 SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, WIDTH)), SF_PORTS(SF_VECTOR(SF_TYPE_SINGLE, WIDTH)));
