/* Base-10 logarithm of a float value. */
#include "sf_block.h"
#include "telvo_log.h"

/* Evaluates the logarithm with the coefficient set flttelvoLog10Coef; In1 is passed on as it
   comes, with no range check here. */
void TELVO_Log10_w_FLT(FLT in1, FLT* out1) { *out1 = TELVO_Log10_FLT(in1, &flttelvoLog10Coef); }

static void step(SfRecord* block) { TELVO_Log10_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT)); }

SF_BLOCK(TELVO_Log10_SF_FLT, TELVO_Log10_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL), SF_PORTS(SF_SGL));
