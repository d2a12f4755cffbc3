/* Arc tangent of a float value, in radians. */
#include "sf_block.h"
#include "telvo_atan.h"

void TELVO_Atan_w_FLT(FLT in1, FLT* out1) { *out1 = TELVO_Atan_FLT(in1, &flttelvoAtanCoef); }

static void step(SfRecord* block) { TELVO_Atan_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT)); }

SF_BLOCK(TELVO_Atan_SF_FLT, TELVO_Atan_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL), SF_PORTS(SF_SGL));
