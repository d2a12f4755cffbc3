/* Arc sine of a float value, in radians. */
#include "sf_block.h"
#include "telvo_asin.h"

void TELVO_Asin_w_FLT(FLT in1, FLT* out1) { *out1 = TELVO_Asin_FLT(in1, &flttelvoAsinCoef); }

static void step(SfRecord* block) { TELVO_Asin_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT)); }

SF_BLOCK(TELVO_Asin_SF_FLT, TELVO_Asin_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL), SF_PORTS(SF_SGL));
