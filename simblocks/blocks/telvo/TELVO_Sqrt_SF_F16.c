/* Square root of a Q15 value, the integer bit-by-bit form. */
#include "sf_block.h"
#include "telvo_sqrt.h"

void TELVO_Sqrt_w_F16(F16 in1, F16* out1) { *out1 = TELVO_Sqrt_F16(in1); }

static void step(SfRecord* block) { TELVO_Sqrt_w_F16(SF_IN(block, 1, F16), SF_OUT(block, 1, F16)); }

SF_BLOCK(TELVO_Sqrt_SF_F16, TELVO_Sqrt_w_F16, step, SF_NO_PARAMS, SF_PORTS(SF_I16), SF_PORTS(SF_I16));
