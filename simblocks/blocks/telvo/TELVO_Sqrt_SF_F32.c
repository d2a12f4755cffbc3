/* Square root of a Q31 value, the integer bit-by-bit form. */
#include "sf_block.h"
#include "telvo_sqrt.h"

void TELVO_Sqrt_w_F32(F32 in1, F32* out1) { *out1 = TELVO_Sqrt_F32(in1); }

static void step(SfRecord* block) { TELVO_Sqrt_w_F32(SF_IN(block, 1, F32), SF_OUT(block, 1, F32)); }

SF_BLOCK(TELVO_Sqrt_SF_F32, TELVO_Sqrt_w_F32, step, SF_NO_PARAMS, SF_PORTS(SF_I32), SF_PORTS(SF_I32));
