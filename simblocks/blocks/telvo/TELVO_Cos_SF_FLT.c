/* Cosine of an angle in radians. */
#include "sf_block.h"
#include "telvo_cos.h"

/* Evaluates the cosine with the coefficient set flttelvoCosCoef; the wrapper keeps nothing from
   one step to the next. */
void TELVO_Cos_w_FLT(FLT in1, FLT* out1) { *out1 = TELVO_Cos_FLT(in1, &flttelvoCosCoef); }

static void step(SfRecord* block) { TELVO_Cos_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT)); }

SF_BLOCK(TELVO_Cos_SF_FLT, TELVO_Cos_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL), SF_PORTS(SF_SGL));
