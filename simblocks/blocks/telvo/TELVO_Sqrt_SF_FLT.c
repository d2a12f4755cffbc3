/* Square root of a float value, the simulation build's float root. */
#include "sf_block.h"
#include "telvo_sqrt.h"

void TELVO_Sqrt_w_FLT(FLT in1, FLT* out1) { *out1 = TELVO_Sqrt_FLT(in1); }

static void step(SfRecord* block) { TELVO_Sqrt_w_FLT(SF_IN(block, 1, FLT), SF_OUT(block, 1, FLT)); }

SF_BLOCK(TELVO_Sqrt_SF_FLT, TELVO_Sqrt_w_FLT, step, SF_NO_PARAMS, SF_PORTS(SF_SGL), SF_PORTS(SF_SGL));
